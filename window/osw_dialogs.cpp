// The window layer's modal boxes and dialogs. On a platform without a display nobody can
// press a button, so there they take their default button at once instead of waiting forever.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "window/osw_layer.h"

namespace OSW {

namespace {

constexpr int ERROR_TEXT_LIMIT = 4096;

// A modal box needs the toolkit, a display and the main thread (the utility layer's error box
// may be raised from any thread); otherwise the default answer is given at once.
bool box_possible()
{
    QCoreApplication *application = QCoreApplication::instance();
    // QCoreApplication::thread() is the thread the application object was created on, so a call
    // from any other thread, or with no application object or no display, gives the caller the
    // default answer without showing anything.
    return application != nullptr && !headless() && QThread::currentThread() == application->thread();
}

// The accept button (the default) and the cancel button under a dialog's rows.
void add_buttons(QDialog &dialog, QBoxLayout &layout, const char *accept_caption, const char *cancel_caption)
{
    // The button box and its buttons are children of the dialog, so they are destroyed with it
    // when the stack dialog goes out of scope.
    auto *buttons = new QDialogButtonBox(&dialog);
    QPushButton *accept = buttons->addButton(QString::fromUtf8(accept_caption != nullptr ? accept_caption : "OK"),
                                             QDialogButtonBox::AcceptRole);
    buttons->addButton(QString::fromUtf8(cancel_caption != nullptr ? cancel_caption : "Cancel"),
                       QDialogButtonBox::RejectRole);
    // Being the default button, Enter triggers the accept button as well as a click does.
    accept->setDefault(true);
    // The roles decide the outcome: only the AcceptRole button ends exec() with QDialog::Accepted,
    // and the RejectRole button ends it with Rejected.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout.addWidget(buttons);
}

}  // namespace

int error_box(const char *caption, const char *format, ...)
{
    // The buffer has one byte beyond the limit for the terminator, so vsnprintf cuts the expanded
    // text to 4096 characters.
    std::array<char, ERROR_TEXT_LIMIT + 1> text{};
    // Only the length of the format string is checked here; arguments that expand it past the
    // limit are truncated rather than refused.
    if (format == nullptr || std::strlen(format) > ERROR_TEXT_LIMIT) {
        std::snprintf(text.data(), text.size(), "%s", "(String missing or too large)");
    } else {
        va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        va_end(arguments);
    }
    // The text is printed before the box check, so without a display or off the main thread the
    // message still reaches the output.
    say("%s\n", text.data());
    // Returns 1 as if OK were pressed, matching the result of the shown box.
    if (!box_possible())
        return 1;
    // With no main window the parent is null and the box is a top-level window of its own.
    QMessageBox box(QMessageBox::Critical, QString::fromUtf8(caption != nullptr ? caption : "OSW Error"),
                    QString::fromUtf8(text.data()), QMessageBox::Ok, layer().window);
    box.exec();
    return 1;
}

bool question_box(const char *caption, const char *text, bool default_yes)
{
    if (!box_possible())
        return default_yes;
    QMessageBox box(QMessageBox::Question, QString::fromUtf8(caption != nullptr ? caption : ""),
                    QString::fromUtf8(text != nullptr ? text : ""), QMessageBox::Yes | QMessageBox::No,
                    layer().window);
    box.setDefaultButton(default_yes ? QMessageBox::Yes : QMessageBox::No);
    // Any way of ending the box other than Yes, including closing it, counts as No.
    return box.exec() == QMessageBox::Yes;
}

int choice_dialog(const char *title, const char *label, const char *const *items, int count, int selected,
                  const char *accept_caption, const char *cancel_caption)
{
    // This is checked before box_possible(), so an empty list gives -1 even without a display.
    if (items == nullptr || count <= 0)
        return -1;
    // An out-of-range selection falls back to the first item; for example, selected 5 with count 3
    // gives 0.
    const int preselected = (selected >= 0 && selected < count) ? selected : 0;
    if (!box_possible())
        return preselected;
    // The label, combo box and layout are created with new but parented to this stack dialog,
    // which frees them on return.
    QDialog dialog(layer().window);
    dialog.setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(new QLabel(QString::fromUtf8(label != nullptr ? label : ""), &dialog));
    auto *combo = new QComboBox(&dialog);
    for (int i = 0; i < count; ++i)
        combo->addItem(QString::fromUtf8(items[i] != nullptr ? items[i] : ""));
    combo->setCurrentIndex(preselected);
    layout->addWidget(combo);
    add_buttons(dialog, *layout, accept_caption, cancel_caption);
    // The combo box is read after exec() returns, while the dialog and its children still exist.
    return dialog.exec() == QDialog::Accepted ? combo->currentIndex() : -1;
}

namespace {

// Uses the same fallback as choice_dialog: an index outside the items becomes 0, and so does any
// index when there are no items.
int bounded_selection(const FORM_FIELD &field)
{
    return field.selected >= 0 && field.selected < static_cast<int>(field.items.size()) ? field.selected : 0;
}

QComboBox *form_row(QDialog &dialog, QFormLayout &layout, const FORM_FIELD &field)
{
    auto *combo = new QComboBox(&dialog);
    for (const std::string &item : field.items)
        combo->addItem(QString::fromStdString(item));
    // An empty item list gives a combo box with nothing selected, even though the index asked for
    // is 0.
    combo->setCurrentIndex(bounded_selection(field));
    layout.addRow(QString::fromStdString(field.label), combo);
    return combo;
}

}  // namespace

bool form_dialog(const char *title, std::vector<FORM_FIELD> &fields, const FORM_FOLLOWER &follow,
                 const char *accept_caption, const char *cancel_caption)
{
    // An empty first field means there is nothing to choose or follow, so the result is false
    // rather than an empty acceptance.
    if (fields.empty() || fields.front().items.empty())
        return false;
    // Selections are bounded in place before the display check, so a caller without a display
    // receives valid indices together with true.
    for (FORM_FIELD &field : fields)
        field.selected = bounded_selection(field);
    if (!box_possible())
        return true;
    QDialog dialog(layer().window);
    dialog.setWindowTitle(QString::fromUtf8(title != nullptr ? title : ""));
    auto *layout = new QVBoxLayout(&dialog);
    auto *form = new QFormLayout;
    layout->addLayout(form);
    // combos[i] belongs to fields[i], and the follower loop and the final copy rely on this order.
    std::vector<QComboBox *> combos;
    for (const FORM_FIELD &field : fields)
        combos.push_back(form_row(dialog, *form, field));
    // The lambda captures fields, follow and combos by reference, which is sound because the
    // dialog is destroyed before this function returns. The connection is made after the initial
    // indices are set, so the follower is not called for the starting selection. Only the first
    // combo box is connected, so the setCurrentIndex calls below do not call the follower again.
    QObject::connect(combos.front(), &QComboBox::currentIndexChanged, &dialog, [&](int index) {
        // The combo box reports -1 when it has no current item, and that is not passed to the
        // follower.
        if (!follow || index < 0)
            return;
        fields.front().selected = index;
        follow(fields);
        // Only the other fields are synced back from the follower's choices; an index it leaves
        // out of range shows the first item.
        for (size_t i = 1; i < fields.size(); ++i)
            combos[i]->setCurrentIndex(bounded_selection(fields[i]));
    });
    add_buttons(dialog, *layout, accept_caption, cancel_caption);
    // On cancel the combo boxes are not copied back into the fields.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i].selected = combos[i]->currentIndex();
    return true;
}

void beep()
{
    // QApplication::beep needs an application object, so without one the beep is silently skipped.
    if (QCoreApplication::instance() != nullptr)
        QApplication::beep();
}
}  // namespace OSW
