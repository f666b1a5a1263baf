#pragma once
// Builds a window's Qt widgets from its rows (forms/FormRows.h): one widget per row, named as
// the row, placed in twips scaled to the screen, its fixed text as caption and accessible
// name. The window then fills in what the rows do not say (list items, pictures, handlers).

#include <QString>
#include <QWidget>
#include <map>
#include <string>
#include <string_view>

#include "forms/FormRows.h"

namespace startup {

class QtForm {
  public:
    // Creates the widgets of `form` inside `window` (which keeps ownership of them) and
    // gives the window the form's client size as its fixed size.
    QtForm(QWidget* window, const tabsend::forms::FormDescription& form);

    // The widget of the row `name`, or null.
    QWidget* control(std::string_view name) const;
    template <class T>
    T* as(std::string_view name) const {
        return qobject_cast<T*>(control(name));
    }

  private:
    std::map<std::string, QWidget*, std::less<>> widgets_;
};

// Text of a row as Qt text.
inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace startup
