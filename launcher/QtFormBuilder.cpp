/*
 * Turns a form's rows into Qt widgets. makeWidget maps each ControlKind to a widget class.
 * QtForm's constructor walks the rows in order and finds each parent by name among the widgets it
 * has already made. It sets geometry, enabled state and visibility, and records each widget under
 * its row name so that control() can look it up.
 */
#include "launcher/QtFormBuilder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include "launcher/Twips.h"

namespace startup {

using tabsend::forms::ControlKind;
using tabsend::forms::ControlRow;

namespace {

QWidget* makeWidget(const ControlRow& row, QWidget* parent) {
    const QString text = qText(row.text);
    switch (row.kind) {
        case ControlKind::Frame:
            return new QGroupBox(text, parent);
        case ControlKind::Button:
            return new QPushButton(text, parent);
        case ControlKind::TextBox: {
            auto* edit = new QLineEdit(text, parent);
            edit->setReadOnly(row.readOnly);
            return edit;
        }
        case ControlKind::DropList: {
            auto* combo = new QComboBox(parent);
            combo->setEditable(false);  // pick only, no typing
            return combo;
        }
        case ControlKind::Option: {
            auto* option = new QRadioButton(text, parent);
            option->setChecked(row.checked);
            return option;
        }
        case ControlKind::CheckBox: {
            auto* box = new QCheckBox(text, parent);
            box->setChecked(row.checked);
            return box;
        }
        case ControlKind::TabControl:
            return new QTabWidget(parent);
        case ControlKind::TabPage: {
            // A page is made without a parent because addTab reparents it into the tab control and
            // gives it its tab caption. Outside a tab control it is simply parented.
            auto* page = new QWidget();
            if (auto* tabs = qobject_cast<QTabWidget*>(parent)) {
                tabs->addTab(page, text);
            } else {
                page->setParent(parent);
            }
            return page;
        }
        case ControlKind::ProgressBar:
            return new QProgressBar(parent);
        case ControlKind::Picture:
        case ControlKind::ColourBox:
        case ControlKind::Label:
        case ControlKind::Link:
            break;
    }
    // Picture, ColourBox, Label and Link all leave the switch and become a QLabel here. A Picture
    // gets no text because its content is set later by the window.
    auto* label = new QLabel(row.kind == ControlKind::Picture ? QString() : text, parent);
    // A ColourBox fills its background, so a colour set in its palette shows across the whole box.
    if (row.kind == ControlKind::ColourBox) label->setAutoFillBackground(true);
    return label;
}

}  // namespace

QtForm::QtForm(QWidget* window, const tabsend::forms::FormDescription& form) {
    window->setObjectName(qText(form.name));
    window->setFixedSize(PxSize(form.clientWidth, form.clientHeight));
    for (const ControlRow& row : form.rows) {
        // Parents are found through control(), so a row whose parent is not built yet, or is not
        // named in any row, lands on the window itself.
        QWidget* parent = row.parent.empty() ? window : control(row.parent);
        if (parent == nullptr) parent = window;  // rows list parents first; be safe anyway
        QWidget* w = makeWidget(row, parent);
        w->setObjectName(qText(row.name));
        if (!row.text.empty()) w->setAccessibleName(qText(row.text));
        // Tab pages take no geometry, because the tab control lays them out.
        if (row.kind != ControlKind::TabPage) {
            w->setGeometry(PxRect(row.left, row.top, row.width, row.height));
        }
        w->setEnabled(row.enabled);
        // Visible rows are left alone and appear when the window is shown. Only hidden rows are
        // switched off here.
        if (!row.visible) w->setVisible(false);
        // On a duplicate row name, emplace keeps the widget stored first, and control() returns
        // that one.
        widgets_.emplace(std::string(row.name), w);
    }
}

QWidget* QtForm::control(std::string_view name) const {
    const auto it = widgets_.find(name);
    return it == widgets_.end() ? nullptr : it->second;
}

}  // namespace startup
