/*
 * Puts questions to the user through a QMessageBox or a QMenu at the cursor, unless a hook is set,
 * in which case the hook's answer is returned and nothing is shown. Each hook lives in a
 * function-local static, and SetAskHook and SetPopupHook give back the old hook so a caller can
 * put it back.
 */
#include "platform/shell/Ask.h"

#include "platform/MessageBox.h"

#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace platform::shell {

namespace {

AskHook& Hook() {
    static AskHook hook;
    return hook;
}

PopupHook& Popup() {
    static PopupHook hook;
    return hook;
}

} // namespace

PopupHook SetPopupHook(PopupHook hook) {
    PopupHook old = std::move(Popup());
    Popup() = std::move(hook);
    return old;
}

int AskPopup(QWidget* window, const QStringList& items, int defaultItem) {
    if (Popup()) return Popup()(items, defaultItem);
    QMenu menu(window);
    std::vector<QAction*> actions;
    // Separators take an index too, so the result matches the position in items.
    for (const QString& item : items) actions.push_back(item.isEmpty() ? menu.addSeparator() : menu.addAction(item));
    // A defaultItem out of range leaves the menu with no default.
    if (defaultItem >= 0 && defaultItem < static_cast<int>(actions.size())) {
        QFont bold = menu.font();
        bold.setBold(true);
        actions[static_cast<std::size_t>(defaultItem)]->setFont(bold);
        menu.setDefaultAction(actions[static_cast<std::size_t>(defaultItem)]);
    }
    QAction* chosen = menu.exec(QCursor::pos());
    for (std::size_t i = 0; i < actions.size(); ++i)
        if (chosen && chosen == actions[i]) return static_cast<int>(i);
    return -1;
}

AskHook SetAskHook(AskHook hook) {
    AskHook old = std::move(Hook());
    Hook() = std::move(hook);
    return old;
}

int Ask(QWidget* window, const QString& text, const QStringList& buttons, int defaultButton) {
    if (Hook()) return Hook()(text, buttons, defaultButton);
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text, QMessageBox::NoButton, window);
    std::vector<QPushButton*> made;
    // ActionRole buttons keep the order given, so the index in made is the index in buttons.
    for (const QString& b : buttons) made.push_back(box.addButton(b, QMessageBox::ActionRole));
    if (defaultButton >= 0 && defaultButton < static_cast<int>(made.size())) box.setDefaultButton(made[static_cast<std::size_t>(defaultButton)]);
    // The last button is the escape button, so escape or closing picks it.
    if (!made.empty()) box.setEscapeButton(made.back());
    box.exec();
    for (std::size_t i = 0; i < made.size(); ++i)
        if (box.clickedButton() == made[i]) return static_cast<int>(i);
    // With no button clicked the last index comes back, e.g. 1 for kYesNo; with no buttons at all
    // it is -1.
    return static_cast<int>(made.size()) - 1;
}

// The window is not used; the box is titled with the application's name.
void ShowError(QWidget*, const QString& text) {
    ShowMessageBox(text.toStdString(), QApplication::applicationName().toStdString(), MsgBoxButtons::OK);
}

} // namespace platform::shell
