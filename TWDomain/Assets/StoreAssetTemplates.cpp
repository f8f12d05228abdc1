// The template host over JavaScriptCore's C API.
#include "TWDomain/Assets/StoreAssetTemplates.hpp"

#include <JavaScriptCore/JavaScript.h>

#include <charconv>

#include "TWCore/Base64.hpp"
#include "TWCore/PathContainment.hpp"
#include "TWCore/Regex.hpp"
#include "TWDomain/Assets/AssetFileSystem.hpp"
#include "TWDomain/Assets/StoreAssetRenderError.hpp"

namespace tw {

namespace fs = std::filesystem;

namespace {

const char* const kPrelude = R"JS(
var console = { log: function () {}, warn: function () {}, error: function () {} };
var fs = {
  existsSync: function (p) { return __twExists(String(p)); },
  readFileSync: function (p) { var text = __twReadBase64(String(p)); return { toString: function () { return text; } }; }
};
var path = {
  join: function () { return Array.prototype.slice.call(arguments).join('/').replace(/\/+/g, '/'); },
  extname: function (p) {
    var s = String(p); var i = s.lastIndexOf('.');
    if (i < 0) return '';
    var tail = s.slice(i + 1);
    return (tail.indexOf('.') >= 0 || tail.indexOf('/') >= 0) ? '' : s.slice(i);
  }
};
var __twConfig = null;
function __twSeed(seed) {
  var a = seed >>> 0;
  Math.random = function () {
    a = (a + 0x6D2B79F5) >>> 0;
    var t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}
function __twSetConfig(json) {
  var c = JSON.parse(json);
  if (!c.fonts) c.fonts = { headline: c.fontFamily || 'Inter', body: c.bodyFont || c.fontFamily || 'Inter' };
  if (!c.category) c.category = 'utility';
  if (!c.primaryLocale) c.primaryLocale = 'en-US';
  __twConfig = c;
  return '';
}
function __twDimensions() { return JSON.stringify(DIMENSIONS); }
function __twFonts() { return JSON.stringify([__twConfig.fonts.headline, __twConfig.fonts.body]); }
function __twScreenCount(locale) { return String(resolveLocaleConfig(__twConfig, locale).screens.length); }
function __twScreenshot(locale, index, deviceType, storeKey) {
  var i = Number(index);
  var dim = DIMENSIONS[deviceType][storeKey];
  __twSeed(0x5EED + i * 7919 + dim.width);
  return generateScreenshotHTML(resolveLocaleConfig(__twConfig, locale), i, deviceType, dim, locale);
}
function __twIcon(locale, size) {
  __twSeed(0x1C0 + Number(size));
  return generateIconHTML(resolveLocaleConfig(__twConfig, locale), Number(size));
}
function __twFeatureGraphic(locale) {
  __twSeed(0xF6);
  return generateFeatureGraphicHTML(resolveLocaleConfig(__twConfig, locale));
}
)JS";

// An owned JSStringRef.
class JSText {
 public:
  explicit JSText(const std::string& text) : ref_(JSStringCreateWithUTF8CString(text.c_str())) {}
  ~JSText() { JSStringRelease(ref_); }
  JSText(const JSText&) = delete;
  JSText& operator=(const JSText&) = delete;
  JSStringRef get() const { return ref_; }

 private:
  JSStringRef ref_;
};

std::string stringOf(JSStringRef ref) {
  const std::size_t capacity = JSStringGetMaximumUTF8CStringSize(ref);
  std::string buffer(capacity, '\0');
  const std::size_t written = JSStringGetUTF8CString(ref, buffer.data(), capacity);
  buffer.resize(written > 0 ? written - 1 : 0);
  return buffer;
}

// The value's string conversion; nothing when it has none (it throws).
std::optional<std::string> stringOfValue(JSContextRef context, JSValueRef value) {
  if (!value) return std::nullopt;
  JSValueRef exception = nullptr;
  JSStringRef ref = JSValueToStringCopy(context, value, &exception);
  if (!ref || exception) return std::nullopt;
  std::string text = stringOf(ref);
  JSStringRelease(ref);
  return text;
}

std::string argumentText(JSContextRef context, size_t count, const JSValueRef arguments[]) {
  if (count < 1) return "undefined";
  return stringOfValue(context, arguments[0]).value_or("");
}

StoreAssetTemplates* hostOf(JSContextRef context) {
  JSObjectRef global = JSContextGetGlobalObject(context);
  return static_cast<StoreAssetTemplates*>(JSObjectGetPrivate(global));
}

JSValueRef existsCallback(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                          JSValueRef*) {
  StoreAssetTemplates* host = hostOf(context);
  const auto path = host ? host->readablePath(argumentText(context, count, arguments)) : std::nullopt;
  std::error_code error;
  return JSValueMakeBoolean(context, path && fs::exists(*path, error));
}

JSValueRef readBase64Callback(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
                              JSValueRef*) {
  StoreAssetTemplates* host = hostOf(context);
  const auto path = host ? host->readablePath(argumentText(context, count, arguments)) : std::nullopt;
  std::string encoded;
  if (path) {
    if (const auto bytes = assetfs::readRegularFile(*path, StoreAssetTemplates::maxReadBytes))
      encoded = base64Encoded(*bytes);
  }
  JSText text(encoded);
  return JSValueMakeString(context, text.get());
}

}  // namespace

// One context group (one engine instance) for the whole process: contexts come and go, the engine
// stays, so its teardown never runs while other libraries are being unloaded.
JSContextGroupRef sharedContextGroup() {
  static const JSContextGroupRef group = JSContextGroupCreate();
  return group;
}

struct StoreAssetTemplates::Engine {
  JSClassRef globalClass = nullptr;
  JSGlobalContextRef context = nullptr;
  std::optional<std::string> lastException;

  ~Engine() {
    if (context) JSGlobalContextRelease(context);
    if (globalClass) JSClassRelease(globalClass);
  }

  void recordException(JSValueRef exception) {
    if (!exception) return;
    lastException = stringOfValue(context, exception).value_or("unknown JavaScript error");
  }

  void setFunction(const char* name, JSObjectCallAsFunctionCallback callback) {
    JSText text(name);
    JSObjectRef function = JSObjectMakeFunctionWithCallback(context, text.get(), callback);
    JSObjectSetProperty(context, JSContextGetGlobalObject(context), text.get(), function, kJSPropertyAttributeNone,
                        nullptr);
  }
};

StoreAssetTemplates::StoreAssetTemplates(const fs::path& scriptURL, std::vector<fs::path> readableRoots)
    : engine_(std::make_unique<Engine>()), readableRoots_(std::move(readableRoots)) {
  const auto script = assetfs::readRegularFile(scriptURL, maxReadBytes);
  if (!script || !Regex::isValidUTF8(*script)) throw StoreAssetRenderError::templatesMissing(scriptURL.string());

  // The global object carries a pointer back to the host for the two native functions.
  JSClassDefinition definition = kJSClassDefinitionEmpty;
  engine_->globalClass = JSClassCreate(&definition);
  engine_->context = JSGlobalContextCreateInGroup(sharedContextGroup(), engine_->globalClass);
  if (!engine_->context) throw StoreAssetRenderError::engine("JavaScriptCore is unavailable");
  JSObjectSetPrivate(JSContextGetGlobalObject(engine_->context), this);
  engine_->setFunction("__twExists", existsCallback);
  engine_->setFunction("__twReadBase64", readBase64Callback);

  evaluate(kPrelude, "prelude");
  evaluate(*script, scriptURL.filename().string());

  JSONValue table;
  try {
    table = JSONValue::parse(call("__twDimensions", {}));
  } catch (const JSONParseError&) {
  }
  const JSONValue::Object* devices = table.objectValue();
  if (!devices) throw StoreAssetRenderError::engine("DIMENSIONS is not an object");
  for (const auto& [deviceType, stores] : *devices) {
    const JSONValue::Object* entries = stores.objectValue();
    if (!entries) continue;
    for (const auto& [storeKey, entry] : *entries) {
      const JSONValue* width = entry["width"];
      const JSONValue* height = entry["height"];
      if (!width || !height || !width->intValue() || !height->intValue()) continue;
      const JSONValue* label = entry["label"];
      dimensions_.push_back({deviceType, storeKey, *width->intValue(), *height->intValue(),
                             label && label->stringValue() ? *label->stringValue() : deviceType + " " + storeKey});
    }
  }
}

StoreAssetTemplates::~StoreAssetTemplates() {
  if (engine_ && engine_->context) JSObjectSetPrivate(JSContextGetGlobalObject(engine_->context), nullptr);
}

void StoreAssetTemplates::evaluate(const std::string& script, const std::string& sourceName) {
  engine_->lastException.reset();
  JSText source(script);
  JSText url("tw://" + sourceName);
  JSValueRef exception = nullptr;
  JSEvaluateScript(engine_->context, source.get(), nullptr, url.get(), 1, &exception);
  engine_->recordException(exception);
  if (engine_->lastException) throw StoreAssetRenderError::templateFailed(*engine_->lastException);
}

std::string StoreAssetTemplates::call(const std::string& name, const std::vector<std::string>& arguments) {
  engine_->lastException.reset();
  JSContextRef context = engine_->context;
  JSText functionName(name);
  JSValueRef function = JSObjectGetProperty(context, JSContextGetGlobalObject(context), functionName.get(), nullptr);
  if (!function || JSValueIsUndefined(context, function) || !JSValueIsObject(context, function))
    throw StoreAssetRenderError::engine(name + " is not defined");
  std::vector<JSValueRef> values;
  std::vector<std::unique_ptr<JSText>> texts;
  for (const std::string& argument : arguments) {
    texts.push_back(std::make_unique<JSText>(argument));
    values.push_back(JSValueMakeString(context, texts.back()->get()));
  }
  JSValueRef exception = nullptr;
  JSValueRef result = JSObjectCallAsFunction(context, JSValueToObject(context, function, nullptr), nullptr,
                                             values.size(), values.data(), &exception);
  engine_->recordException(exception);
  if (engine_->lastException) throw StoreAssetRenderError::templateFailed(*engine_->lastException);
  return stringOfValue(context, result).value_or("");
}

void StoreAssetTemplates::setConfig(const JSONValue& config, const fs::path& projectRoot) {
  JSONValue::Object members;
  if (const auto* object = config.objectValue()) members = *object;
  members.insert_or_assign("projectRoot", JSONValue(projectRoot.string()));
  projectRoot_ = projectRoot;
  call("__twSetConfig", {Regex::repairedUTF8(JSONValue(std::move(members)).encoded())});
}

std::int64_t StoreAssetTemplates::screenCount(const std::string& locale) {
  const std::string text = call("__twScreenCount", {locale});
  std::string_view digits = text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc() || end != digits.data() + digits.size() || digits.empty()) return 0;
  return value;
}

std::optional<StoreAssetTemplates::Dimension> StoreAssetTemplates::dimension(const std::string& deviceType,
                                                                            const std::string& storeKey) const {
  for (const Dimension& entry : dimensions_)
    if (entry.deviceType == deviceType && entry.storeKey == storeKey) return entry;
  return std::nullopt;
}

std::vector<std::string> StoreAssetTemplates::fonts() {
  const std::string text = call("__twFonts", {});
  std::vector<std::string> families;
  try {
    const JSONValue value = JSONValue::parse(text);
    if (const auto* array = value.arrayValue())
      for (const JSONValue& entry : *array)
        if (auto name = entry.stringValue()) families.push_back(*name);
  } catch (const JSONParseError&) {
  }
  return families;
}

std::string StoreAssetTemplates::screenshotHTML(const std::string& locale, std::int64_t index,
                                                const std::string& deviceType, const std::string& storeKey) {
  return call("__twScreenshot", {locale, std::to_string(index), deviceType, storeKey});
}

std::optional<fs::path> StoreAssetTemplates::readablePath(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  fs::path candidate(path);
  if (candidate.is_relative()) {
    if (!projectRoot_) return std::nullopt;
    candidate = *projectRoot_ / candidate;
  }
  std::vector<fs::path> roots = readableRoots_;
  if (projectRoot_) roots.push_back(*projectRoot_);
  for (const fs::path& root : roots) {
    try {
      return PathContainment::resolve(root, candidate, "template read");
    } catch (const std::exception&) {
    }
  }
  return std::nullopt;
}

}  // namespace tw

// JavaScriptCore keeps per-thread engine data it never frees, and fontconfig (loaded by the
// window's Qt) its configuration; the leak checker of sanitizer builds is told so, and checks
// everything else as before. One list for the whole process: the linker takes one definition.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\nleak:libfontconfig\n";
}
