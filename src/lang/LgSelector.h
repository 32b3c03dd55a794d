#pragma once

#include <cstdint>
#include <functional>

namespace velmora {

class TXLgHeader;

// How a selector shows what nothing is chosen in: a menu checks no entry, a
// list (a combo box, the locale box) selects its first entry.
enum class TXLgSelectorKind : uint8_t { lskMenu, lskList };

// A language selector of the user interface, as the application wizard fills
// it: a menu of radio entries, a list control or the locale box. ui/
// implements it for its widgets; the locale box logic (TXLocaleComboBox)
// implements it directly.
class IXLgSelector {
 public:
  virtual ~IXLgSelector() = default;

  virtual TXLgSelectorKind SelectorKind() const = 0;
  // Removes every entry and the change handler.
  virtual void ClearLanguages() = 0;
  // Appends the entry of one available language: menus and lists show its
  // Name, the locale box its identifier in the box's format.
  virtual void AddLanguage(const TXLgHeader& header) = 0;
  // Shows the entry at the position as chosen (-1: none). This must not call
  // the change handler.
  virtual void SetLanguageIndex(int32_t position) = 0;
  // The chosen entry, -1 when none.
  virtual int32_t LanguageIndex() const = 0;
  // Called after the user chose an entry (LanguageIndex answers it by then).
  virtual void SetLanguageHandler(std::function<void()> handler) = 0;
};

}  // namespace velmora
