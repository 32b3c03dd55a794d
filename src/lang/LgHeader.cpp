/*
 * Builds the run-time class records of the language types and implements how they are copied and
 * cleared. TXLgHeader's record lists the properties the store persists. FileName and the source
 * bytes are not in that list, so they are not streamed, but AssignFrom copies them and ClearData
 * resets them. TXLgProject adds the words stream and the binary items on top of the header; each
 * of its overrides handles its own members and also runs the header's. TXLgHeaderList finds
 * headers by language identifier.
 */
#include "lang/LgHeader.h"

namespace velmora {

const ClassInfo& TXBI::StaticClass() {
  static const ClassInfo info = DeclareClass<TXBI, TXStreamItem>("TXBI").Build();
  return info;
}

const ClassInfo& TXBCollection::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXBCollection, TXCustomCollection>("TXBCollection").Build();
  return info;
}

const ClassInfo& TXLgHeader::StaticClass() {
  // Only the properties named in this chain are exposed to the store, so a new header field stays
  // out of files until it is added here.
  static const ClassInfo info = DeclareClass<TXLgHeader, TXNamedPersistent>("TXLgHeader")
                                    .Property("Name", &TXLgHeader::Name)
                                    .Property("LgID", &TXLgHeader::LgID)
                                    .Property("AppID", &TXLgHeader::AppID)
                                    .Property("AppVer", &TXLgHeader::AppVer)
                                    .Property("Revision", &TXLgHeader::Revision)
                                    .Property("Author", &TXLgHeader::Author)
                                    .Property("Contact", &TXLgHeader::Contact)
                                    .Property("Comments", &TXLgHeader::Comments)
                                    .Property("Data", &TXLgHeader::Data)
                                    .Build();
  return info;
}

bool TXLgHeader::AssignFrom(const TObject* source) {
  // A source of another class, or the object itself, copies nothing at this level; the base
  // AssignFrom still runs in every case.
  if (const auto* src = dynamic_cast<const TXLgHeader*>(source); src && src != this) {
    LgID = src->LgID;
    AppID = src->AppID;
    AppVer = src->AppVer;
    Revision = src->Revision;
    Author = src->Author;
    Contact = src->Contact;
    Comments = src->Comments;
    Data = src->Data;
    FileName = src->FileName;
    source_ = src->source_;
  }
  return TXNamedPersistent::AssignFrom(source);
}

void TXLgHeader::ClearData() {
  TXNamedPersistent::ClearData();
  Name.clear();
  LgID = 0;
  AppID = 0;
  AppVer = 0;
  Revision.clear();
  Author.clear();
  Contact.clear();
  Comments.clear();
  Data.clear();
  FileName.clear();
  source_.clear();
}

const ClassInfo& TXLgProject::StaticClass() {
  static const ClassInfo info = DeclareClass<TXLgProject, TXLgHeader>("TXLgProject").Build();
  return info;
}

TXLgProject::TXLgProject() : items_(std::make_unique<TXBCollection>(this)) {}

bool TXLgProject::AssignFrom(const TObject* source) {
  if (const auto* src = dynamic_cast<const TXLgProject*>(source); src && src != this) {
    words_ = TMemoryStream(src->words_.Bytes());
    items_->Assign(src->items_.get());
  }
  return TXLgHeader::AssignFrom(source);
}

void TXLgProject::ClearData() {
  TXLgHeader::ClearData();
  words_.Clear();
  // ClearData runs from the after-construction step too, when the items exist.
  if (items_) items_->Clear();
}

const ClassInfo& TXLgHeaderList::StaticClass() {
  static const ClassInfo info =
      DeclareClass<TXLgHeaderList, TXCustomObjectList>("TXLgHeaderList").Build();
  return info;
}

// Scans in list order, so when two headers share a language the earlier one is returned; when none
// matches, the result is null.
TXLgHeader* TXLgHeaderList::FindLgID(uint32_t lgid) const {
  for (int32_t i = 0; i < Count(); ++i) {
    if (Items(i)->LgID == lgid) return Items(i);
  }
  return nullptr;
}

}  // namespace velmora
