#include "TWDomain/Assets/StoreAssetRenderError.hpp"

#include "TWCore/Brand.hpp"
#include "TWCore/Localization.hpp"

namespace tw {

namespace {

std::string joinedBy(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
  return out;
}

std::string renderErrorMessage(StoreAssetRenderError::Kind kind, const std::vector<std::string>& payload) {
  using Kind = StoreAssetRenderError::Kind;
  const std::string text = payload.empty() ? std::string() : payload.front();
  const std::string product(Brand::displayName);
  switch (kind) {
    case Kind::templatesMissing:
      return "the store-asset templates are missing from " + product + "'s bundle (" + text + ") \u2014 reinstall " +
             product;
    case Kind::engine:
      return TW_L("template engine: ", "Store-asset render error") + text;
    case Kind::templateFailed:
      return TW_L("the templates could not build a page from this config: ", "Store-asset render error") + text;
    case Kind::invalidConfig:
      return TW_L("invalid asset config: ", "Store-asset render error") + joinedBy(payload, "; ");
    case Kind::foreignConfig:
      return "store-assets/.skill-config.json is not a store-asset config (keys: " + joinedBy(payload, ", ") +
             ") \u2014 pass a config instead";
    case Kind::rasterize:
      return TW_L("rendering failed: ", "Store-asset render error") + text;
    case Kind::noSavedConfig:
      return TW_L("no saved store-assets/.skill-config.json \u2014 pass a config", "Store-asset render error");
    case Kind::nothingToRender:
      return TW_L("nothing to render: the `only` filter matches no asset", "Store-asset render error");
    case Kind::cancelled:
      return TW_L("cancelled", "Store-asset render outcome");
  }
  return text;
}

}  // namespace

StoreAssetRenderError::StoreAssetRenderError(Kind kind, std::vector<std::string> payload)
    : std::runtime_error(renderErrorMessage(kind, payload)), kind_(kind), payload_(std::move(payload)) {}

}  // namespace tw
