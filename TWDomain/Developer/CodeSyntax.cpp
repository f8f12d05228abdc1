#include "TWDomain/Developer/CodeSyntax.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "TWCore/Localization.hpp"

namespace tw {

namespace {

using TokenKind = CodeSyntax::TokenKind;
using Language = CodeSyntax::Language;
using Mode = Language::Mode;

std::set<std::string> words(const char* list) {
  std::set<std::string> set;
  std::istringstream in(list);
  for (std::string word; in >> word;) set.insert(word);
  return set;
}

Language cLike(std::string name, const char* keywords, std::vector<std::string> lineComments, bool block, bool nested,
               bool triple, bool dollar, bool backslash, bool hash, bool types, bool json) {
  Language language;
  language.mode = Mode::cLike;
  language.displayName = std::move(name);
  language.keywords = words(keywords);
  language.lineComments = std::move(lineComments);
  language.hasBlockComments = block;
  language.nestedBlockComments = nested;
  language.tripleQuotes = triple;
  language.dollarInterpolation = dollar;
  language.backslashParenInterpolation = backslash;
  language.hashDirectives = hash;
  language.capitalizedTypes = types;
  language.jsonKeys = json;
  return language;
}

Language keyValue(std::string name, std::vector<std::string> lineComments, std::vector<char32_t> separators) {
  Language language;
  language.mode = Mode::keyValue;
  language.displayName = std::move(name);
  language.keywords = words("true false null yes no on off");
  language.lineComments = std::move(lineComments);
  language.keySeparators = std::move(separators);
  return language;
}

struct Languages {
  Language dart = cLike("Dart",
                        "abstract as assert async await base break case catch class const continue covariant default "
                        "deferred do dynamic else enum export extends extension external factory false final finally "
                        "for get hide if implements import in interface is late library mixin new null on operator part "
                        "required rethrow return sealed set show static super switch sync this throw true try typedef "
                        "var void when while with yield",
                        {"//"}, true, true, true, true, false, false, true, false);
  Language swift = cLike("Swift",
                         "actor any as associatedtype async await break case catch class continue convenience default "
                         "defer deinit didSet do dynamic else enum extension fallthrough false fileprivate final for "
                         "func get guard if import in indirect infix init inout internal is lazy let mutating nil "
                         "nonisolated nonmutating open operator override postfix prefix private protocol public repeat "
                         "required rethrows return self set some static struct subscript super switch throw throws "
                         "true try typealias unowned var weak where while willSet",
                         {"//"}, true, true, true, false, true, false, true, false);
  Language kotlin = cLike("Kotlin",
                          "abstract actual annotation as break by catch class companion const constructor continue "
                          "crossinline data do else enum expect external false final finally for fun get if import in "
                          "infix init inline inner interface internal is lateinit noinline null object open operator "
                          "out override package private protected public reified return sealed set super suspend "
                          "tailrec this throw true try typealias val var vararg when where while",
                          {"//"}, true, false, true, true, false, false, true, false);
  Language java = cLike("Java",
                        "abstract assert boolean break byte case catch char class const continue def default do double "
                        "else enum extends false final finally float for if implements import instanceof int interface "
                        "long native new null package private protected public record return sealed short static super "
                        "switch synchronized this throw throws transient true try var void volatile while",
                        {"//"}, true, false, true, true, false, false, true, false);
  Language javaScript = cLike("JavaScript / TypeScript",
                              "abstract any as async await boolean break case catch class const continue debugger "
                              "declare default delete do else enum export extends false finally for from function get "
                              "if implements import in instanceof interface is keyof let namespace never new null "
                              "number of private protected public readonly return set static string super switch this "
                              "throw true try type typeof undefined unknown var void while yield",
                              {"//"}, true, false, false, true, false, false, true, false);
  Language python = cLike("Python",
                          "and as assert async await break case class continue def del elif else except False finally "
                          "for from global if import in is lambda match None nonlocal not or pass raise return True try "
                          "while with yield",
                          {"#"}, false, false, true, false, false, false, true, false);
  Language ruby = cLike("Ruby",
                        "alias and begin break case class def defined do else elsif end ensure false for if in module "
                        "next nil not or redo require require_relative rescue retry return self super then true undef "
                        "unless until when while yield",
                        {"#"}, false, false, false, false, false, false, true, false);
  Language shell = cLike("Shell",
                         "case cd do done echo elif else esac exit export fi for function if in local readonly return "
                         "select set shift source then unset until while",
                         {"#"}, false, false, false, true, false, false, false, false);
  Language go = cLike("Go",
                      "break case chan const continue default defer else fallthrough false for func go goto if import "
                      "interface iota map nil package range return select struct switch true type var",
                      {"//"}, true, false, false, false, false, false, true, false);
  Language rust = cLike("Rust",
                        "as async await break const continue crate dyn else enum extern false fn for if impl in let loop "
                        "match mod move mut pub ref return self Self static struct super trait true type unsafe use "
                        "where while",
                        {"//"}, true, true, false, false, false, false, true, false);
  Language c = cLike("C / C++ / Obj-C",
                     "auto bool break case catch char class const constexpr continue default delete do double else "
                     "enum extern false float for friend goto if inline int long namespace new nullptr operator "
                     "private protected public return short signed sizeof static struct switch template this throw "
                     "true try typedef typename union unsigned using virtual void volatile while id nil YES NO",
                     {"//"}, true, false, false, false, false, true, true, false);
  Language css = cLike("CSS", "important inherit initial unset auto none", {}, true, false, false, false, false, false,
                       false, false);
  Language json = cLike("JSON", "true false null", {"//"}, true, false, false, false, false, false, false, true);
  Language xcodeProject = cLike(TW_L("Xcode Project", "Files tab: syntax name for project.pbxproj"), "", {"//"}, true,
                                false, false, false, false, false, false, false);
  Language yaml = keyValue("YAML", {"#"}, {U':'});
  Language config = keyValue(TW_L("Config", "Files tab: syntax name for .properties/.ini/.cfg files"), {"#", ";"},
                             {U':', U'='});
  Language xml = [] {
    Language language;
    language.mode = Mode::xml;
    language.displayName = "XML";
    return language;
  }();
};

const Languages& languages() {
  static const Languages all;
  return all;
}

// One line as Unicode scalars, with the UTF-16 offset of each (and one past the end).
struct Line {
  std::vector<char32_t> scalars;
  std::vector<std::int64_t> offsets{0};
  std::size_t size() const { return scalars.size(); }
  char32_t at(std::size_t i) const { return i < scalars.size() ? scalars[i] : 0; }
  bool startsWith(std::size_t i, std::u32string_view prefix) const {
    if (i + prefix.size() > scalars.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), scalars.begin() + static_cast<std::ptrdiff_t>(i));
  }
  std::size_t find(std::size_t from, std::u32string_view needle) const {
    for (std::size_t i = from; i + needle.size() <= scalars.size(); ++i) {
      if (startsWith(i, needle)) return i;
    }
    return std::u32string_view::npos;
  }
};

struct Emitter {
  std::vector<CodeSyntax::Token>& tokens;
  const Line& line;
  std::int64_t base;
  void operator()(std::size_t from, std::size_t to, TokenKind kind) const {
    const auto length = line.offsets[to] - line.offsets[from];
    if (length > 0) tokens.push_back({base + line.offsets[from], length, kind});
  }
};

bool isBlank(char32_t c) { return c == U' ' || c == U'\t'; }
bool isLetter(char32_t c) { return c != 0 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }
bool isDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool isIdentifierStart(char32_t c) { return isLetter(c) || c == U'$' || c == U'_'; }
bool isIdentifierCharacter(char32_t c) { return isIdentifierStart(c) || isDigit(c); }
bool isQuote(char32_t c) { return c == U'\'' || c == U'"'; }

std::string utf8(const Line& line, std::size_t from, std::size_t to) {
  std::string text;
  for (std::size_t i = from; i < to; ++i) {
    char buffer[4];
    int32_t length = 0;
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buffer), length, 4, static_cast<UChar32>(line.scalars[i]), error);
    text.append(buffer, static_cast<std::size_t>(length));
  }
  return text;
}

std::u32string asScalars(const std::string& ascii) { return std::u32string(ascii.begin(), ascii.end()); }

char32_t firstNonBlankFrom(const Line& line, std::size_t from) {
  while (from < line.size() && isBlank(line.scalars[from])) ++from;
  return line.at(from);
}

// The end (one past) of a bracketed run that opened just before `from`, or the line's end.
std::size_t matchingClose(const Line& line, std::size_t from, char32_t open, char32_t close) {
  int depth = 1;
  for (std::size_t i = from; i < line.size(); ++i) {
    if (line.scalars[i] == open) ++depth;
    if (line.scalars[i] == close && --depth == 0) return i + 1;
  }
  return line.size();
}

std::size_t quotedString(const Line& line, std::size_t start, const Language& language, const Emitter& emit) {
  const char32_t quote = line.scalars[start];
  std::size_t segment = start;
  std::size_t i = start + 1;
  while (i < line.size()) {
    const char32_t c = line.scalars[i];
    if (c == quote) {
      const std::size_t end = i + 1;
      emit(segment, end, language.jsonKeys && firstNonBlankFrom(line, end) == U':' ? TokenKind::property : TokenKind::string);
      return end;
    }
    if (c == U'\\' && language.backslashParenInterpolation && line.at(i + 1) == U'(') {
      emit(segment, i, TokenKind::string);
      const auto end = matchingClose(line, i + 2, U'(', U')');
      emit(i, end, TokenKind::interpolation);
      segment = i = end;
    } else if (c == U'\\') {
      i += 2;
    } else if (c == U'$' && language.dollarInterpolation && line.at(i + 1) == U'{') {
      emit(segment, i, TokenKind::string);
      const auto end = matchingClose(line, i + 2, U'{', U'}');
      emit(i, end, TokenKind::interpolation);
      segment = i = end;
    } else if (c == U'$' && language.dollarInterpolation && isIdentifierStart(line.at(i + 1))) {
      emit(segment, i, TokenKind::string);
      std::size_t end = i + 1;
      while (isIdentifierCharacter(line.at(end))) ++end;
      emit(i, end, TokenKind::interpolation);
      segment = i = end;
    } else {
      ++i;
    }
  }
  emit(segment, line.size(), TokenKind::string);
  return line.size();
}

// Walks a block comment whose depth is in `state`; where it stopped.
std::size_t walkBlockComment(const Line& line, std::size_t from, bool nested, CodeSyntax::ScanState& state) {
  std::size_t i = from;
  while (i < line.size()) {
    if (line.startsWith(i, U"*/")) {
      i += 2;
      if (--state.blockCommentDepth == 0) return i;
    } else if (nested && line.startsWith(i, U"/*")) {
      ++state.blockCommentDepth;
      i += 2;
    } else {
      ++i;
    }
  }
  return line.size();
}

std::size_t numberEnd(const Line& line, std::size_t from, bool stopAtDoubleDot) {
  std::size_t end = from;
  while (end < line.size() && (isIdentifierCharacter(line.scalars[end]) || line.scalars[end] == U'.')) {
    if (stopAtDoubleDot && line.scalars[end] == U'.' && line.at(end + 1) == U'.') break;
    ++end;
  }
  return end;
}

void scanCLike(const Line& line, const Language& language, CodeSyntax::ScanState& state, const Emitter& emit) {
  const std::size_t n = line.size();
  std::size_t p = 0;
  if (state.blockCommentDepth > 0) {
    p = walkBlockComment(line, 0, language.nestedBlockComments, state);
    emit(0, p, TokenKind::comment);
    if (state.blockCommentDepth > 0) return;
  }
  if (state.tripleQuote) {
    const char32_t q = *state.tripleQuote;
    const std::u32string closing(3, q);
    const auto found = line.find(p, closing);
    const auto begin = p;
    if (found != std::u32string_view::npos) {
      p = found + 3;
      state.tripleQuote.reset();
    } else {
      p = n;
    }
    emit(begin, p, TokenKind::string);
    if (state.tripleQuote) return;
  }
  while (p < n) {
    const char32_t c = line.scalars[p];
    if (isBlank(c)) {
      ++p;
      continue;
    }
    for (const auto& prefix : language.lineComments) {
      if (line.startsWith(p, asScalars(prefix))) {
        emit(p, n, TokenKind::comment);
        return;
      }
    }
    if (language.hasBlockComments && line.startsWith(p, U"/*")) {
      state.blockCommentDepth = 1;
      const auto end = walkBlockComment(line, p + 2, language.nestedBlockComments, state);
      emit(p, end, TokenKind::comment);
      if (state.blockCommentDepth > 0) return;
      p = end;
      continue;
    }
    if (language.tripleQuotes && isQuote(c) && line.at(p + 1) == c && line.at(p + 2) == c) {
      const auto found = line.find(p + 3, std::u32string(3, c));
      const auto end = found != std::u32string_view::npos ? found + 3 : n;
      if (found == std::u32string_view::npos) state.tripleQuote = c;
      emit(p, end, TokenKind::string);
      if (state.tripleQuote) return;
      p = end;
      continue;
    }
    if (isQuote(c)) {
      p = quotedString(line, p, language, emit);
      continue;
    }
    if (isDigit(c)) {
      const auto end = numberEnd(line, p, true);
      emit(p, end, TokenKind::number);
      p = end;
      continue;
    }
    if ((c == U'#' && language.hashDirectives && isIdentifierStart(line.at(p + 1))) ||
        (c == U'@' && isIdentifierStart(line.at(p + 1)))) {
      std::size_t end = p + 1;
      while (isIdentifierCharacter(line.at(end))) ++end;
      emit(p, end, TokenKind::annotation);
      p = end;
      continue;
    }
    if (isIdentifierStart(c)) {
      std::size_t end = p;
      while (isIdentifierCharacter(line.at(end))) ++end;
      const auto word = utf8(line, p, end);
      if (word == "r" && language.dollarInterpolation && isQuote(line.at(end))) {
        const char32_t quote = line.at(end);
        std::size_t close = end + 1;
        while (close < n && line.scalars[close] != quote) ++close;
        if (close < n) {
          const auto stop = close + 1;
          emit(p, stop, language.jsonKeys && firstNonBlankFrom(line, stop) == U':' ? TokenKind::property : TokenKind::string);
          p = stop;
        } else {
          emit(p, n, TokenKind::string);
          p = n;
        }
        continue;
      }
      if (language.keywords.count(word) > 0) {
        emit(p, end, TokenKind::keyword);
      } else if (language.capitalizedTypes && u_isUUppercase(static_cast<UChar32>(c))) {
        emit(p, end, TokenKind::type);
      }
      p = end;
      continue;
    }
    ++p;
  }
}

bool startsLineComment(const Line& line, std::size_t p, const Language& language) {
  return std::any_of(language.lineComments.begin(), language.lineComments.end(),
                     [&](const std::string& prefix) { return line.startsWith(p, asScalars(prefix)); });
}

void scanKeyValue(const Line& line, const Language& language, const Emitter& emit) {
  const std::size_t n = line.size();
  std::size_t p = 0;
  while (p < n && isBlank(line.scalars[p])) ++p;
  while (line.startsWith(p, U"- ")) p += 2;
  if (p >= n) return;
  if (startsLineComment(line, p, language)) {
    emit(p, n, TokenKind::comment);
    return;
  }
  const std::size_t k = p;
  for (std::size_t i = k; i < n; ++i) {
    const char32_t c = line.scalars[i];
    const bool commentScalar = std::any_of(language.lineComments.begin(), language.lineComments.end(),
                                           [&](const std::string& prefix) { return asScalars(prefix) == std::u32string(1, c); });
    if (commentScalar || isQuote(c)) break;
    if (std::find(language.keySeparators.begin(), language.keySeparators.end(), c) == language.keySeparators.end()) continue;
    if (c == U':' && i + 1 < n && !isBlank(line.scalars[i + 1])) break;
    if (i == k) break;
    std::size_t last = i;
    while (last > k && isBlank(line.scalars[last - 1])) --last;
    emit(k, last, TokenKind::property);
    p = i + 1;
    break;
  }
  while (p < n) {
    const char32_t c = line.scalars[p];
    if (isBlank(c)) {
      ++p;
    } else if (startsLineComment(line, p, language)) {
      emit(p, n, TokenKind::comment);
      return;
    } else if (isQuote(c)) {
      p = quotedString(line, p, language, emit);
    } else if (isDigit(c)) {
      const auto end = numberEnd(line, p, false);
      emit(p, end, TokenKind::number);
      p = end;
    } else if (isIdentifierStart(c)) {
      std::size_t end = p;
      while (isIdentifierCharacter(line.at(end))) ++end;
      auto word = utf8(line, p, end);
      for (auto& ch : word) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (language.keywords.count(word) > 0) emit(p, end, TokenKind::keyword);
      p = end;
    } else {
      ++p;
    }
  }
}

bool isXMLNameCharacter(char32_t c) { return isIdentifierCharacter(c) || c == U'-' || c == U'.' || c == U':'; }

void scanXML(const Line& line, CodeSyntax::ScanState& state, const Emitter& emit) {
  const std::size_t n = line.size();
  std::size_t p = 0;
  while (p < n) {
    if (state.xmlInComment) {
      const auto begin = p;
      const auto found = line.find(p, U"-->");
      if (found != std::u32string_view::npos) {
        p = found + 3;
        state.xmlInComment = false;
      } else {
        p = n;
      }
      emit(begin, p, TokenKind::comment);
      continue;
    }
    const char32_t c = line.scalars[p];
    if (state.xmlInTag) {
      if (isQuote(c)) {
        std::size_t close = p + 1;
        while (close < n && line.scalars[close] != c) ++close;
        const auto end = close < n ? close + 1 : n;
        emit(p, end, TokenKind::string);
        p = end;
      } else if (c == U'>') {
        ++p;
        state.xmlInTag = false;
      } else if (isIdentifierStart(c)) {
        std::size_t end = p;
        while (end < n && isXMLNameCharacter(line.scalars[end])) ++end;
        emit(p, end, TokenKind::property);
        p = end;
      } else {
        ++p;
      }
      continue;
    }
    if (c != U'<') {
      ++p;
      continue;
    }
    if (line.startsWith(p, U"<!--")) {
      state.xmlInComment = true;
    } else if (line.startsWith(p, U"<?") || line.startsWith(p, U"<!")) {
      const auto close = line.find(p, U">");
      const auto end = close != std::u32string_view::npos ? close + 1 : n;
      emit(p, end, TokenKind::annotation);
      p = end;
    } else {
      std::size_t end = p + 1;
      if (line.at(end) == U'/') ++end;
      while (end < n && isXMLNameCharacter(line.scalars[end])) ++end;
      emit(p, end, TokenKind::keyword);
      state.xmlInTag = true;
      p = end;
    }
  }
}

}  // namespace

const CodeSyntax::Language* CodeSyntax::language(std::string_view fileName) {
  std::string name(fileName);
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const auto& all = languages();
  static const std::set<std::string> rubyNames{"podfile", "gemfile",    "fastfile", "rakefile", "brewfile", "matchfile",
                                               "appfile", "pluginfile", "snapfile", "scanfile", "gymfile",  "deliverfile"};
  static const std::set<std::string> configNames{"makefile", "dockerfile", ".gitignore", ".gitattributes", ".env"};
  if (rubyNames.count(name) > 0) return &all.ruby;
  if (configNames.count(name) > 0) return &all.config;
  const auto dot = name.rfind('.');
  if (dot == std::string::npos) return nullptr;
  const std::string extension = name.substr(dot + 1);
  auto in = [&](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* candidate) { return extension == candidate; });
  };
  if (in({"dart"})) return &all.dart;
  if (in({"swift"})) return &all.swift;
  if (in({"kt", "kts"})) return &all.kotlin;
  if (in({"java", "gradle", "groovy"})) return &all.java;
  if (in({"js", "jsx", "ts", "tsx", "mjs", "cjs"})) return &all.javaScript;
  if (in({"py"})) return &all.python;
  if (in({"rb", "podspec"})) return &all.ruby;
  if (in({"sh", "zsh", "bash"})) return &all.shell;
  if (in({"go"})) return &all.go;
  if (in({"rs"})) return &all.rust;
  if (in({"c", "cc", "cpp", "cxx", "h", "hh", "hpp", "m", "mm", "metal"})) return &all.c;
  if (in({"css", "scss", "less"})) return &all.css;
  if (in({"yaml", "yml", "lock"})) return &all.yaml;
  if (in({"json", "arb", "jsonc", "map"})) return &all.json;
  if (in({"xml", "html", "htm", "plist", "storyboard", "xib", "entitlements", "xcworkspacedata", "xcscheme", "svg"})) {
    return &all.xml;
  }
  if (in({"toml", "properties", "env", "ini", "cfg", "conf", "xcconfig", "editorconfig"})) return &all.config;
  if (in({"pbxproj"})) return &all.xcodeProject;
  return nullptr;
}

std::vector<CodeSyntax::Token> CodeSyntax::highlight(std::string_view text, const Language& language) {
  std::vector<Token> tokens;
  ScanState state;
  std::int64_t base = 0;
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  Line line;
  auto scanLine = [&](std::int64_t terminatorLength) {
    Emitter emit{tokens, line, base};
    switch (language.mode) {
      case Mode::cLike: scanCLike(line, language, state, emit); break;
      case Mode::keyValue: scanKeyValue(line, language, emit); break;
      case Mode::xml: scanXML(line, state, emit); break;
    }
    base += line.offsets.back() + terminatorLength;
    line.scalars.clear();
    line.offsets.assign(1, 0);
  };
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(bytes, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (c == '\n') {
      std::int64_t terminator = 1;
      if (!line.scalars.empty() && line.scalars.back() == U'\r') {
        line.scalars.pop_back();
        line.offsets.pop_back();
        terminator = 2;
      }
      scanLine(terminator);
      continue;
    }
    line.scalars.push_back(static_cast<char32_t>(c));
    line.offsets.push_back(line.offsets.back() + U16_LENGTH(c));
  }
  scanLine(0);
  return tokens;
}

}  // namespace tw
