/*
 * Builds request parameters as name=value pairs. TXCustomHTTPParamsWriter adds the language,
 * screen, version and application groups on top of one AddPair primitive.
 * TXPostParamsStringsWriter turns each pair into a line, and TXGetParamsWriter joins pairs with
 * "&" into a query. The values come from the source function given at construction, or from
 * DefaultStandardParams without one, and are fetched afresh for each group. TXHTTPParamsService
 * hands out writers that all carry its own source.
 */
#include "service/ParamsWriter.h"

#include <cstdio>

#include "lang/LgKeys.h"
#include "lang/LgTable.h"
#include "lang/Locale.h"

namespace velmora {

namespace {

// Lowercase hex padded to four digits: 9 gives "0009", 0x41A gives "041a", and longer values keep
// all their digits.
std::string Hex4(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x", value);
  return text;
}

}  // namespace

TXStandardParams DefaultStandardParams() {
  TXStandardParams v;
  v.LgID = LgTableID();
  v.LgIso = LgText(kLgTableIsoCode);
  v.UserLgID = CVLocale().UserLgID();
  v.UserIsoLgCountry = CVLocale().UserIsoLgCountry();
  return v;
}

const ClassInfo& TXCustomHTTPParamsWriter::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXCustomHTTPParamsWriter, TXManagedObject>("TXCustomHTTPParamsWriter").Build();
  return info;
}

const ClassInfo& TXPostParamsStringsWriter::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXPostParamsStringsWriter, TXCustomHTTPParamsWriter>("TXPostParamsStringsWriter")
          .Build();
  return info;
}

const ClassInfo& TXPostParamsWriter::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXPostParamsWriter, TXPostParamsStringsWriter>("TXPostParamsWriter").Build();
  return info;
}

const ClassInfo& TXGetParamsWriter::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXGetParamsWriter, TXCustomHTTPParamsWriter>("TXGetParamsWriter").Build();
  return info;
}

const ClassInfo& TXHTTPParamsService::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXHTTPParamsService, TXManagedObject>("TXHTTPParamsService").Build();
  return info;
}

TXCustomHTTPParamsWriter::TXCustomHTTPParamsWriter(TXStandardParamsSource source)
    : TXManagedObject(RefMode::Atomic), source_(std::move(source)) {}

TXStandardParams TXCustomHTTPParamsWriter::Values() const {
  // Called once per group, so a source may return different values from one call to the next.
  return source_ ? source_() : DefaultStandardParams();
}

IXHTTPParamsWriter& TXCustomHTTPParamsWriter::Add(std::string_view name, std::string_view value) {
  AddPair(name, value);
  return *this;
}

IXHTTPParamsWriter& TXCustomHTTPParamsWriter::AddLanguage() {
  const TXStandardParams v = Values();
  AddPair("lg", Hex4(v.LgID));
  AddPair("lgiso", v.LgIso);
  AddPair("loc", Hex4(v.UserLgID));
  // Keeps only the low byte of the user's language: 0x041A gives "001a".
  AddPair("locp", Hex4(v.UserLgID & 0xFF));
  AddPair("lociso", v.UserIsoLgCountry);
  return *this;
}

IXHTTPParamsWriter& TXCustomHTTPParamsWriter::AddScreen() {
  const TXStandardParams v = Values();
  // A zero or negative size adds neither pair, which also keeps the division below from running
  // with a zero height.
  if (v.ScreenWidth <= 0 || v.ScreenHeight <= 0) return *this;
  AddPair("scr", std::to_string(v.ScreenWidth) + "x" + std::to_string(v.ScreenHeight));
  // The first decimal of width / height: 1920 by 1080 gives 7.
  AddPair("scrr", std::to_string((v.ScreenWidth % v.ScreenHeight) * 10 / v.ScreenHeight));
  return *this;
}

IXHTTPParamsWriter& TXCustomHTTPParamsWriter::AddVersion() {
  // Added even when the version text is empty, giving "version=".
  AddPair("version", Values().VersionText);
  return *this;
}

IXHTTPParamsWriter& TXCustomHTTPParamsWriter::AddStandard() {
  // Fetches the values twice, once for each group.
  AddLanguage();
  return AddScreen();
}

IXHTTPParamsWriter& TXCustomHTTPParamsWriter::AddApplication(std::string_view app,
                                                             std::string_view release,
                                                             std::string_view cgi) {
  AddPair("app", app);
  AddPair("release", release);
  AddPair("cgi", cgi);
  // Ends with the language group only; screen and version are not added.
  return AddLanguage();
}

std::string TXPostParamsStringsWriter::Text() const {
  std::string text;
  // Every line, the last included, is followed by CR LF, so two pairs give "a=1\r\nb=2\r\n".
  for (const std::string& line : *lines_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TXPostParamsStringsWriter::AddPair(std::string_view name, std::string_view value) {
  std::string line(name);
  line += '=';
  line += value;
  lines_->push_back(std::move(line));
}

void TXGetParamsWriter::AddPair(std::string_view name, std::string_view value) {
  // The "&" goes only between pairs. A writer started with "a=1" gives "a=1&b=2" after adding b.
  if (!query_.empty()) query_ += '&';
  query_ += name;
  query_ += '=';
  query_ += value;
}

IXHTTPParamsWriterRef TXHTTPParamsService::PostWriterFor(TXStrings& lines) {
  // The writer keeps a pointer to the caller's list, so the list must outlive the writer.
  lines.clear();
  return PostWriterAppend(lines);
}

IXHTTPParamsWriterRef TXHTTPParamsService::PostWriterAppend(TXStrings& lines) {
  return NewCounted<TXPostParamsStringsWriter>(lines, source_);
}

IXHTTPParamsWriterRef TXHTTPParamsService::NewPostWriterFrom(std::string_view text) {
  auto writer = NewCounted<TXPostParamsWriter>(source_);
  // The text is stored as one line just as given, even if it holds line breaks of its own.
  writer->Lines().emplace_back(text);
  return writer;
}

IXHTTPParamsWriterRef TXHTTPParamsService::NewPostWriter() {
  return NewCounted<TXPostParamsWriter>(source_);
}

IXHTTPParamsWriterRef TXHTTPParamsService::NewGetWriter() {
  // Starts with an empty query, so the first pair gets no "&".
  return NewCounted<TXGetParamsWriter>(std::string(), source_);
}

IXHTTPParamsWriterRef TXHTTPParamsService::NewGetWriterFrom(std::string_view query) {
  return NewCounted<TXGetParamsWriter>(std::string(query), source_);
}

}  // namespace velmora
