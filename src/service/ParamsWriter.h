#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/ClassInfo.h"
#include "core/Object.h"

namespace velmora {

// The values behind the standard request parameters, gathered when a writer
// adds them.
struct TXStandardParams {
  uint32_t LgID = 9;             // language of the loaded language table
  std::string LgIso;             // that table's ISO code text
  uint32_t UserLgID = 0;         // the user's default language identifier
  std::string UserIsoLgCountry;  // e.g. "en-US"
  int32_t ScreenWidth = 0;       // primary display; 0 when unknown
  int32_t ScreenHeight = 0;
  std::string VersionText;  // the executable's version
};
using TXStandardParamsSource = std::function<TXStandardParams()>;

// What the lower layers know: the process-wide language table's identifier
// and ISO code, the user's locale; no screen and no version text. A source
// given by start-up adds those.
TXStandardParams DefaultStandardParams();

// A fluent collector of request parameters. Nothing is escaped: names must
// not hold "=" and neither names nor values line breaks.
class IXHTTPParamsWriter : public virtual IInterface {
 public:
  virtual IXHTTPParamsWriter& Add(std::string_view name, std::string_view value) = 0;
  // "lg", "lgiso", "loc", "locp", "lociso".
  virtual IXHTTPParamsWriter& AddLanguage() = 0;
  // "scr", "scrr"; nothing when the screen is not known.
  virtual IXHTTPParamsWriter& AddScreen() = 0;
  // "version".
  virtual IXHTTPParamsWriter& AddVersion() = 0;
  // AddLanguage, then AddScreen.
  virtual IXHTTPParamsWriter& AddStandard() = 0;
  // "app", "release", "cgi", then AddLanguage.
  virtual IXHTTPParamsWriter& AddApplication(std::string_view app, std::string_view release,
                                             std::string_view cgi) = 0;
  virtual std::string Text() const = 0;
};

// The standard parameters on top of two primitives: add one pair and give
// the collected text.
class TXCustomHTTPParamsWriter : public TXManagedObject, public IXHTTPParamsWriter {
  VELMORA_CLASS(TXCustomHTTPParamsWriter)
 public:
  explicit TXCustomHTTPParamsWriter(TXStandardParamsSource source = {});

  int32_t AddRef() override { return TXManagedObject::AddRef(); }
  int32_t Release() override { return TXManagedObject::Release(); }

  IXHTTPParamsWriter& Add(std::string_view name, std::string_view value) override;
  IXHTTPParamsWriter& AddLanguage() override;
  IXHTTPParamsWriter& AddScreen() override;
  IXHTTPParamsWriter& AddVersion() override;
  IXHTTPParamsWriter& AddStandard() override;
  IXHTTPParamsWriter& AddApplication(std::string_view app, std::string_view release,
                                     std::string_view cgi) override;

 protected:
  virtual void AddPair(std::string_view name, std::string_view value) = 0;

 private:
  TXStandardParams Values() const;
  TXStandardParamsSource source_;
};

// Appends "name=value" lines to a list that the caller owns.
class TXPostParamsStringsWriter : public TXCustomHTTPParamsWriter {
  VELMORA_CLASS(TXPostParamsStringsWriter)
 public:
  explicit TXPostParamsStringsWriter(TXStrings& lines, TXStandardParamsSource source = {})
      : TXCustomHTTPParamsWriter(std::move(source)), lines_(&lines) {}
  // Every line followed by CR LF.
  std::string Text() const override;
  TXStrings& Lines() const { return *lines_; }

 protected:
  void AddPair(std::string_view name, std::string_view value) override;

 private:
  TXStrings* lines_;
};

// The same with a list of its own.
class TXPostParamsWriter : public TXPostParamsStringsWriter {
  VELMORA_CLASS(TXPostParamsWriter)
 public:
  explicit TXPostParamsWriter(TXStandardParamsSource source = {})
      : TXPostParamsStringsWriter(own_, std::move(source)) {}

 private:
  TXStrings own_;
};

// Builds a query string ("a=1&b=2", no leading "?").
class TXGetParamsWriter : public TXCustomHTTPParamsWriter {
  VELMORA_CLASS(TXGetParamsWriter)
 public:
  explicit TXGetParamsWriter(std::string start = {}, TXStandardParamsSource source = {})
      : TXCustomHTTPParamsWriter(std::move(source)), query_(std::move(start)) {}
  std::string Text() const override { return query_; }

 protected:
  void AddPair(std::string_view name, std::string_view value) override;

 private:
  std::string query_;
};

using IXHTTPParamsWriterRef = XRef<IXHTTPParamsWriter>;

// The factory of writers, registered in the network service registry.
class IXHTTPParamsService : public virtual IInterface {
 public:
  // On `lines`, emptied first.
  virtual IXHTTPParamsWriterRef PostWriterFor(TXStrings& lines) = 0;
  // On `lines`, keeping what they hold.
  virtual IXHTTPParamsWriterRef PostWriterAppend(TXStrings& lines) = 0;
  // A list of its own whose first line is `text`.
  virtual IXHTTPParamsWriterRef NewPostWriterFrom(std::string_view text) = 0;
  virtual IXHTTPParamsWriterRef NewPostWriter() = 0;
  virtual IXHTTPParamsWriterRef NewGetWriter() = 0;
  virtual IXHTTPParamsWriterRef NewGetWriterFrom(std::string_view query) = 0;
};

class TXHTTPParamsService : public TXManagedObject, public IXHTTPParamsService {
  VELMORA_CLASS(TXHTTPParamsService)
 public:
  // `source` gives the standard parameters' values; without one they are
  // DefaultStandardParams().
  explicit TXHTTPParamsService(TXStandardParamsSource source = {})
      : TXManagedObject(RefMode::Atomic), source_(std::move(source)) {}

  int32_t AddRef() override { return TXManagedObject::AddRef(); }
  int32_t Release() override { return TXManagedObject::Release(); }

  IXHTTPParamsWriterRef PostWriterFor(TXStrings& lines) override;
  IXHTTPParamsWriterRef PostWriterAppend(TXStrings& lines) override;
  IXHTTPParamsWriterRef NewPostWriterFrom(std::string_view text) override;
  IXHTTPParamsWriterRef NewPostWriter() override;
  IXHTTPParamsWriterRef NewGetWriter() override;
  IXHTTPParamsWriterRef NewGetWriterFrom(std::string_view query) override;

 private:
  TXStandardParamsSource source_;
};

}  // namespace velmora
