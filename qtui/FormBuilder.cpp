/*
 * Builds a window's Qt widgets from its rows in row order and then lets callers change those
 * widgets by row name. BuildForm asks the optional custom factory first and falls back to
 * widgetForKind. It then names each widget, places it by its twips or adds it as a tab, and
 * applies the row's colour and its enabled and visible state. Each widget is recorded in a
 * FormWidgets, which is how later rows find their parent, so a parent row must come before its
 * children. QtControlsByName resolves a name through the window's own name and then that
 * FormWidgets, and sends each change only to widgets of a type that supports it. Names that
 * resolve to nothing are ignored.
 */
#include "qtui/FormBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "qtui/BgrColor.h"
#include "qtui/Twips.h"

namespace tabsend {

namespace {

// Gives a row the default widget of its kind, created already parented. The row text is the
// widget's initial text only for the kinds that show text.
QWidget* widgetForKind(const forms::ControlRow& row, QWidget* parent) {
    using K = forms::ControlKind;
    const QString text = qText(row.text);
    switch (row.kind) {
        case K::Frame:
            return new QGroupBox(text, parent);
        case K::Label:
        case K::Link:
            return new QLabel(text, parent);
        case K::Button: {
            auto* b = new QPushButton(text, parent);
            // A push button that is not auto-default does not become the default button when it
            // takes focus, so Enter in a dialog does not press it.
            b->setAutoDefault(false);
            return b;
        }
        case K::TextBox: {
            auto* box = new QLineEdit(text, parent);
            box->setReadOnly(row.readOnly);
            return box;
        }
        case K::DropList: {
            // The row text is not used here; entries arrive later through setItems.
            auto* c = new QComboBox(parent);
            c->setEditable(false);
            return c;
        }
        case K::Option: {
            auto* o = new QRadioButton(text, parent);
            o->setChecked(row.checked);
            return o;
        }
        case K::CheckBox: {
            auto* c = new QCheckBox(text, parent);
            c->setChecked(row.checked);
            return c;
        }
        case K::TabControl:
            return new QTabWidget(parent);
        case K::TabPage:
            // A tab control takes its page below (as a tab); elsewhere it is a plain child.
            return new QWidget(qobject_cast<QTabWidget*>(parent) ? nullptr : parent);
        case K::ProgressBar: {
            auto* bar = new QProgressBar(parent);
            bar->setTextVisible(false);
            // The 0–100 range makes the value a percentage, and the bar starts empty with no text
            // drawn over it.
            bar->setRange(0, 100);
            bar->setValue(0);
            return bar;
        }
        case K::Picture:
            // A picture starts without an image; its row text serves only as its accessible name.
            return new QLabel(parent);
        case K::ColourBox: {
            auto* box = new QFrame(parent);
            box->setFrameShape(QFrame::Box);
            // Without auto-fill, the palette colour that SetBackColour sets would not be painted.
            box->setAutoFillBackground(true);
            return box;
        }
    }
    // Reached only for a kind value that the switch does not name.
    return new QWidget(parent);
}

}  // namespace

FormWidgets BuildForm(QWidget& window, const forms::FormDescription& form,
                      const CustomWidget& custom) {
    FormWidgets widgets;
    for (const forms::ControlRow& row : form.rows) {
        // The lookup is by name among widgets built so far. QHash::insert replaces, so with
        // duplicate names the later row is the one found.
        QWidget* parent = row.parent.empty() ? &window : widgets.get(row.parent);
        if (!parent) parent = &window;  // a row before its parent: a fault of the rows
        // A custom factory may return nullptr for rows it does not handle; those get the kind's
        // default.
        QWidget* w = custom ? custom(row, parent) : nullptr;
        if (!w) w = widgetForKind(row, parent);
        w->setObjectName(qText(row.name));
        w->setAccessibleName(row.text.empty() ? qText(row.name) : qText(row.text));
        auto* tabs = qobject_cast<QTabWidget*>(parent);
        // addTab reparents the page into the tab widget, which sizes its pages itself, so no
        // geometry is set.
        if (row.kind == forms::ControlKind::TabPage && tabs) {
            tabs->addTab(w, qText(row.text));
        } else {
            // At 96 DPI, 1440 twips become 96 pixels.
            w->setGeometry(PxRect(row.left, row.top, row.width, row.height));
        }
        // kDefaultColour means the widget keeps its palette colour.
        if (row.backColour != forms::kDefaultColour) SetBackColour(*w, row.backColour);
        if (!row.enabled) w->setEnabled(false);
        if (!row.visible) w->hide();
        widgets.add(row.name, w);
    }
    return widgets;
}

void SetCaption(QWidget* w, const QString& text) {
    // QAbstractButton covers push, radio and check buttons. Any other widget, a text box for
    // example, gets only the accessible name.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        b->setText(text);
    } else if (auto* l = qobject_cast<QLabel*>(w)) {
        l->setText(text);
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
        g->setTitle(text);
    }
    w->setAccessibleName(text);
}

QWidget* QtControlsByName::find(std::string_view name) const {
    // The window's name is checked first, so a row with the same name cannot be reached here.
    if (name == windowName_) return &window_;
    return widgets_.get(name);
}

void QtControlsByName::setText(std::string_view name, const std::string& text) {
    QWidget* w = find(name);
    if (!w) return;
    const QString t = QString::fromStdString(text);
    if (auto* box = qobject_cast<QLineEdit*>(w)) {
        box->setText(t);  // a text box keeps its name for screen readers
    } else {
        SetCaption(w, t);
    }
}

void QtControlsByName::setEnabled(std::string_view name, bool enabled) {
    if (QWidget* w = find(name)) w->setEnabled(enabled);
}

void QtControlsByName::setVisible(std::string_view name, bool visible) {
    if (QWidget* w = find(name)) w->setVisible(visible);
}

void QtControlsByName::setChecked(std::string_view name, bool checked) {
    // qobject_cast of a null pointer yields null, so an unknown name does nothing. Qt ignores
    // setChecked on a button that is not checkable.
    if (auto* b = qobject_cast<QAbstractButton*>(find(name))) b->setChecked(checked);
}

void QtControlsByName::setItems(std::string_view name, const std::vector<std::string>& items) {
    auto* c = qobject_cast<QComboBox*>(find(name));
    if (!c) return;
    // The new list replaces the old one completely. Adding the first item to an empty combo box
    // selects it.
    c->clear();
    for (const auto& item : items) c->addItem(QString::fromStdString(item));
}

void QtControlsByName::setCurrentIndex(std::string_view name, int index) {
    if (auto* c = qobject_cast<QComboBox*>(find(name))) c->setCurrentIndex(index);
}

void QtControlsByName::setToolTip(std::string_view name, const std::string& text) {
    if (QWidget* w = find(name)) w->setToolTip(QString::fromStdString(text));
}

}  // namespace tabsend
