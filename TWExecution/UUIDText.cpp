#include "TWExecution/UUIDText.hpp"

#include <uuid/uuid.h>

namespace tw {

std::string newUUIDLowercase() {
  uuid_t id;
  ::uuid_generate_random(id);
  char text[37];
  ::uuid_unparse_lower(id, text);
  return text;
}

std::string newUUIDUppercase() {
  uuid_t id;
  ::uuid_generate_random(id);
  char text[37];
  ::uuid_unparse_upper(id, text);
  return text;
}

}  // namespace tw
