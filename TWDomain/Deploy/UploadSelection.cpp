// The upload selection's JSON: flags default to true, absent lists and maps mean "everything",
// except the 6.5-inch iPhone and 12.9-inch iPad sets, whose missing key means "none".
#include "TWDomain/Deploy/UploadSelection.hpp"

namespace tw {

namespace {

const JSONValue::Object& selectionObject(const JSONValue& json, const std::string& what) {
  const JSONValue::Object* object = json.objectValue();
  if (!object) throw UploadSelectionDecodingError(what + " must be an object");
  return *object;
}

const JSONValue* presentMember(const JSONValue::Object& object, const std::string& key) {
  const auto found = object.find(key);
  if (found == object.end() || found->second.isNull()) return nullptr;
  return &found->second;
}

bool flagMember(const JSONValue::Object& object, const std::string& key) {
  const JSONValue* value = presentMember(object, key);
  if (!value) return true;
  const std::optional<bool> flag = value->boolValue();
  if (!flag) throw UploadSelectionDecodingError(key + " must be true or false");
  return *flag;
}

FileNameList namesMember(const JSONValue::Object& object, const std::string& key) {
  const JSONValue* value = presentMember(object, key);
  if (!value) return std::nullopt;
  const JSONValue::Array* array = value->arrayValue();
  if (!array) throw UploadSelectionDecodingError(key + " must be a list of file names");
  std::vector<std::string> names;
  for (const JSONValue& element : *array) {
    const std::optional<std::string> name = element.stringValue();
    if (!name) throw UploadSelectionDecodingError(key + " must be a list of file names");
    names.push_back(*name);
  }
  return names;
}

template <class Record, class Decode>
std::optional<std::map<std::string, Record>> localeMapMember(const JSONValue::Object& object, const std::string& key,
                                                             Decode decode) {
  const JSONValue* value = presentMember(object, key);
  if (!value) return std::nullopt;
  std::map<std::string, Record> records;
  for (const auto& [locale, entry] : selectionObject(*value, key)) records.emplace(locale, decode(selectionObject(entry, key + "." + locale)));
  return records;
}

JSONValue namesJSON(const FileNameList& names) {
  if (!names) return JSONValue();
  JSONValue::Array array;
  for (const std::string& name : *names) array.push_back(name);
  return JSONValue(std::move(array));
}

void setNamesIfPresent(JSONValue& json, const std::string& key, const FileNameList& names) {
  if (names) json.set(key, namesJSON(names));
}

template <class Record, class Encode>
JSONValue localeMapJSON(const std::map<std::string, Record>& records, Encode encode) {
  JSONValue json = JSONValue::object();
  for (const auto& [locale, record] : records) json.set(locale, encode(record));
  return json;
}

LocaleTextSelection decodeText(const JSONValue::Object& o) {
  return {flagMember(o, "title"), flagMember(o, "short"), flagMember(o, "full"), flagMember(o, "video"),
          flagMember(o, "privacy_url"), namesMember(o, "changelogs")};
}

LocaleImagesSelection decodeImages(const JSONValue::Object& o) {
  return {flagMember(o, "icon"), flagMember(o, "featureGraphic"), namesMember(o, "phoneScreenshots"),
          namesMember(o, "sevenInchScreenshots"), namesMember(o, "tenInchScreenshots")};
}

LocaleIosTextSelection decodeIosText(const JSONValue::Object& o) {
  return {flagMember(o, "name"),         flagMember(o, "subtitle"),      flagMember(o, "description"),
          flagMember(o, "keywords"),     flagMember(o, "promotional_text"), flagMember(o, "release_notes"),
          flagMember(o, "support_url"),  flagMember(o, "marketing_url"), flagMember(o, "privacy_url")};
}

AppStoreImagesSelection decodeIosImages(const JSONValue::Object& o) {
  AppStoreImagesSelection images;
  images.appStoreIcon1024 = flagMember(o, "appStoreIcon1024");
  images.iphone69Screenshots = namesMember(o, "iphone69Screenshots");
  images.ipad13Screenshots = namesMember(o, "ipad13Screenshots");
  // A set never mentioned uploads nothing; an explicit null uploads every file.
  images.iphone65Screenshots = o.contains("iphone65Screenshots") ? namesMember(o, "iphone65Screenshots")
                                                                 : FileNameList(std::vector<std::string>{});
  images.ipad129Screenshots = o.contains("ipad129Screenshots") ? namesMember(o, "ipad129Screenshots")
                                                               : FileNameList(std::vector<std::string>{});
  return images;
}

}  // namespace

FileNameList LocaleImagesSelection::files(const std::string& folder) const {
  if (folder == "phoneScreenshots") return phoneScreenshots;
  if (folder == "sevenInchScreenshots") return sevenInchScreenshots;
  if (folder == "tenInchScreenshots") return tenInchScreenshots;
  return std::nullopt;
}

FileNameList AppStoreImagesSelection::files(const std::string& folder) const {
  if (folder == "iphone69Screenshots") return iphone69Screenshots;
  if (folder == "ipad13Screenshots") return ipad13Screenshots;
  if (folder == "iphone65Screenshots") return iphone65Screenshots;
  if (folder == "ipad129Screenshots") return ipad129Screenshots;
  return std::nullopt;
}

bool LocaleIosTextSelection::isSelected(const std::string& fileKey) const {
  if (fileKey == "name") return name;
  if (fileKey == "subtitle") return subtitle;
  if (fileKey == "description") return description;
  if (fileKey == "keywords") return keywords;
  if (fileKey == "promotional_text") return promotionalText;
  if (fileKey == "release_notes") return releaseNotes;
  if (fileKey == "support_url") return supportUrl;
  if (fileKey == "marketing_url") return marketingUrl;
  return true;
}

UploadSelection UploadSelection::fromJSON(const JSONValue& json) {
  const JSONValue::Object& o = selectionObject(json, "selection");
  UploadSelection selection;
  selection.aab = flagMember(o, "aab");
  selection.text = localeMapMember<LocaleTextSelection>(o, "text", decodeText);
  selection.images = localeMapMember<LocaleImagesSelection>(o, "images", decodeImages);
  selection.iosText = localeMapMember<LocaleIosTextSelection>(o, "iosText", decodeIosText);
  selection.iosImages = localeMapMember<AppStoreImagesSelection>(o, "iosImages", decodeIosImages);
  if (const JSONValue* review = presentMember(o, "iosReviewInfo")) {
    const JSONValue::Object& r = selectionObject(*review, "iosReviewInfo");
    selection.iosReviewInfo = IosReviewInfoSelection{
        flagMember(r, "first_name"), flagMember(r, "last_name"),   flagMember(r, "phone_number"),
        flagMember(r, "email_address"), flagMember(r, "demo_account_required"), flagMember(r, "demo_user"),
        flagMember(r, "demo_password"), flagMember(r, "notes")};
  }
  if (const JSONValue* global = presentMember(o, "iosGlobal"))
    selection.iosGlobal = IosGlobalSelection{flagMember(selectionObject(*global, "iosGlobal"), "copyright")};
  selection.iosMetadata = flagMember(o, "iosMetadata");
  selection.iosScreenshots = flagMember(o, "iosScreenshots");
  return selection;
}

JSONValue UploadSelection::toJSON() const {
  JSONValue json = JSONValue::object({{"aab", aab}, {"iosMetadata", iosMetadata}, {"iosScreenshots", iosScreenshots}});
  if (text)
    json.set("text", localeMapJSON(*text, [](const LocaleTextSelection& t) {
               JSONValue entry = JSONValue::object({{"title", t.title}, {"short", t.shortDescription}, {"full", t.full},
                                                    {"video", t.video}, {"privacy_url", t.privacyUrl}});
               setNamesIfPresent(entry, "changelogs", t.changelogs);
               return entry;
             }));
  if (images)
    json.set("images", localeMapJSON(*images, [](const LocaleImagesSelection& i) {
               JSONValue entry = JSONValue::object({{"icon", i.icon}, {"featureGraphic", i.featureGraphic}});
               setNamesIfPresent(entry, "phoneScreenshots", i.phoneScreenshots);
               setNamesIfPresent(entry, "sevenInchScreenshots", i.sevenInchScreenshots);
               setNamesIfPresent(entry, "tenInchScreenshots", i.tenInchScreenshots);
               return entry;
             }));
  if (iosText)
    json.set("iosText", localeMapJSON(*iosText, [](const LocaleIosTextSelection& t) {
               return JSONValue::object({{"name", t.name},
                                         {"subtitle", t.subtitle},
                                         {"description", t.description},
                                         {"keywords", t.keywords},
                                         {"promotional_text", t.promotionalText},
                                         {"release_notes", t.releaseNotes},
                                         {"support_url", t.supportUrl},
                                         {"marketing_url", t.marketingUrl},
                                         {"privacy_url", t.privacyUrl}});
             }));
  if (iosImages)
    json.set("iosImages", localeMapJSON(*iosImages, [](const AppStoreImagesSelection& i) {
               JSONValue entry = JSONValue::object({{"appStoreIcon1024", i.appStoreIcon1024},
                                                    {"iphone65Screenshots", namesJSON(i.iphone65Screenshots)},
                                                    {"ipad129Screenshots", namesJSON(i.ipad129Screenshots)}});
               setNamesIfPresent(entry, "iphone69Screenshots", i.iphone69Screenshots);
               setNamesIfPresent(entry, "ipad13Screenshots", i.ipad13Screenshots);
               return entry;
             }));
  if (iosReviewInfo)
    json.set("iosReviewInfo", JSONValue::object({{"first_name", iosReviewInfo->firstName},
                                                 {"last_name", iosReviewInfo->lastName},
                                                 {"phone_number", iosReviewInfo->phoneNumber},
                                                 {"email_address", iosReviewInfo->emailAddress},
                                                 {"demo_account_required", iosReviewInfo->demoAccountRequired},
                                                 {"demo_user", iosReviewInfo->demoUser},
                                                 {"demo_password", iosReviewInfo->demoPassword},
                                                 {"notes", iosReviewInfo->notes}}));
  if (iosGlobal) json.set("iosGlobal", JSONValue::object({{"copyright", iosGlobal->copyright}}));
  return json;
}

}  // namespace tw
