#pragma once
// The Qt window layer of both Qt programs (Tabsend and Startup): widgets built from a
// window's rows (forms/FormRows.h), one widget per row, of the row's kind, placed and sized
// by its twips at the screen's DPI, in its start state, named by the row (object name) and
// given the row's text or, without one, its name as the name screen readers read. Colour
// boxes and pictures with a colour of their own fill their background with it. Captions from
// the caption tables are applied afterwards (SetCaption), which also renames the control for
// screen readers.

#include <QHash>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "forms/FormRows.h"
#include "forms/tabsend/ControlsByName.h"

namespace tabsend {

// UTF-8 text of the rows and tables as Qt text.
inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The widgets of one window by row name.
class FormWidgets {
  public:
    QWidget* get(std::string_view name) const { return widgets_.value(qText(name)); }
    template <typename W>
    W* get(std::string_view name) const {
        return qobject_cast<W*>(get(name));
    }
    void add(std::string_view name, QWidget* widget) { widgets_.insert(qText(name), widget); }

  private:
    QHash<QString, QWidget*> widgets_;
};

// A widget of the program's own for a row (nullptr: the builder's widget for its kind).
// The builder still names, places and sets the state of what it returns.
using CustomWidget = std::function<QWidget*(const forms::ControlRow& row, QWidget* parent)>;

// Builds every row of `form` inside `window` (rows whose parent is "" lie in `window`, and so
// does a row whose parent is not built before it). A tab page is added to its tab control
// as a tab with the row's text; under any other parent it is a plain child of it. The
// window itself keeps its name and size: each window sets those.
FormWidgets BuildForm(QWidget& window, const forms::FormDescription& form,
                      const CustomWidget& custom = {});

// A caption on a button, label or frame, also given to screen readers as its name.
void SetCaption(QWidget* widget, const QString& text);

// ControlsByName over the widgets of one window; `windowName` addresses `window` itself.
class QtControlsByName final : public forms::ControlsByName {
  public:
    QtControlsByName(QWidget& window, std::string_view windowName, const FormWidgets& widgets)
        : window_(window), windowName_(windowName), widgets_(widgets) {}

    void setText(std::string_view name, const std::string& text) override;
    void setEnabled(std::string_view name, bool enabled) override;
    void setVisible(std::string_view name, bool visible) override;
    void setChecked(std::string_view name, bool checked) override;
    void setItems(std::string_view name, const std::vector<std::string>& items) override;
    void setCurrentIndex(std::string_view name, int index) override;
    void setToolTip(std::string_view name, const std::string& text) override;

  private:
    QWidget* find(std::string_view name) const;

    QWidget& window_;
    std::string windowName_;
    const FormWidgets& widgets_;
};

}  // namespace tabsend
