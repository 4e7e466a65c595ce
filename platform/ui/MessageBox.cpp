/*
 * Turns message box and file dialog requests into Qt dialogs, and the user's choice back into the
 * platform's answer codes and record fields. The box functions and the status box each fill a
 * ui::MessageBoxRequest and meet in ui::messageBox, where an installed test hook answers before a
 * Qt box is built; fileDialog asks a hook of its own in the same way. The state kept between calls
 * is the loaded Qt translator and the status box with its predecessor, and repeating an install or
 * a removal of either is harmless.
 */
#include "platform/ui/MessageBox.h"

#include <memory>

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>
#include <QWidget>

#include "common/vqMessageBox.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CWnd.h"
#include "platform/ui/LanguageId.h"
#include "platform/ui/TestHooks.h"

namespace {

// The owner's top-level window, so that a child control does not become the parent. Without an
// owner or a widget it is the active window, which is null when the program has none.
QWidget* ownerWidget(CWnd* owner)
{
    if (owner && owner->widget()) return owner->widget()->window();
    return QApplication::activeWindow();
}

// The box's buttons with the answers they give, each with its own name when it has one.
std::vector<std::pair<QAbstractButton*, int>> addButtons(QMessageBox& box, const ui::MessageBoxRequest& r)
{
    // The position in this list counts twice: it picks the name in r.buttonNames, and showBox
    // picks the default button by it.
    std::vector<std::pair<QAbstractButton*, int>> buttons;
    auto add = [&](QMessageBox::StandardButton b, int id) {
        QAbstractButton* button = box.addButton(b);
        const size_t i = buttons.size();
        // Names go by position: with MB_YESNO and the names "" and "Stop", Yes keeps its standard
        // text and No reads "Stop".
        if (i < r.buttonNames.size() && !r.buttonNames[i].empty()) button->setText(ui::fromCp936(r.buttonNames[i]));
        buttons.push_back({button, id});
    };
    switch (r.type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        add(QMessageBox::Ok, IDOK);
        add(QMessageBox::Cancel, IDCANCEL);
        break;
    case MB_YESNO:
        add(QMessageBox::Yes, IDYES);
        add(QMessageBox::No, IDNO);
        break;
    case MB_YESNOCANCEL:
        add(QMessageBox::Yes, IDYES);
        add(QMessageBox::No, IDNO);
        add(QMessageBox::Cancel, IDCANCEL);
        break;
    // An unlisted type still gets one button, so the list is never empty and showBox can fall back
    // to its first entry.
    default: add(QMessageBox::Ok, IDOK); break;
    }
    return buttons;
}

int showBox(const ui::MessageBoxRequest& r, CWnd* owner)
{
    const ui::ModalFocus focus;
    QMessageBox box(ownerWidget(owner));
    box.setWindowTitle(ui::fromCp936(r.caption));
    box.setText(ui::fromCp936(r.text));
    switch (r.type & MB_ICONMASK) {
    case MB_ICONSTOP: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    std::vector<std::pair<QAbstractButton*, int>> buttons = addButtons(box, r);
    // The default button is stored as an index from bit 8 up: MB_DEFBUTTON2 is 0x100 and gives 1,
    // which is No in a Yes/No box.
    size_t def = (r.type & MB_DEFMASK) >> 8;
    // An index past the last button, such as the third one of an OK/Cancel box, means the first.
    if (def >= buttons.size()) def = 0;
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons[def].first));
    box.exec();
    // The answer is found by the button clicked, as the value exec returns is Qt's and not one of
    // the ID numbers.
    for (auto& [b, id] : buttons)
        if (box.clickedButton() == b) return id;
    // Closed without a button: Cancel when there is one, else the only answer.
    int t = static_cast<int>(r.type & MB_TYPEMASK);
    // A Yes/No box has no Cancel, so closing it counts as No.
    return (t == MB_OKCANCEL || t == MB_YESNOCANCEL) ? IDCANCEL : (t == MB_YESNO ? IDNO : IDOK);
}

// Translates a status request into a MessageBoxRequest, so that status messages take the same way,
// test hook included, as other boxes.
class StatusMessageBox : public vqMessageBox {
public:
    int ask(const vqMessageBoxRequest& request) override
    {
        ui::MessageBoxRequest r;
        r.text = request.text;
        r.caption = request.caption;
        // showBox does not draw these numbers; they travel with the request for a hook to read.
        r.ids = request.ids;
        r.buttonNames = request.buttonNames;
        // Two buttons codes have a meaning of their own: 1 asks OK/Cancel, 2 asks Yes/No with No
        // as the default. Other values give a plain OK.
        r.type = request.buttons == 1 ? MB_OKCANCEL : request.buttons == 2 ? (MB_YESNO | MB_DEFBUTTON2) : MB_OK;
        r.type |= request.icon == 0 ? MB_ICONSTOP : request.icon == 1 ? MB_ICONEXCLAMATION : MB_ICONINFORMATION;
        r.type |= MB_TASKMODAL;
        // The box's answers and the status's share their numbers.
        return ui::messageBox(r);
    }
};

// Has static storage because vqMessageBox::install is given its address.
StatusMessageBox statusBox;
// Has a meaning only while statusBoxInstalled is true; null may be a real predecessor, so it
// cannot serve as the flag.
vqMessageBox* previousBox = nullptr;
bool statusBoxInstalled = false;

// Builds Qt's filter string. The pattern replaces what the description has from its first
// parenthesis on: "Application (*.mz4)" with "*.mz4;*.bak" becomes "Application (*.mz4 *.bak)".
// The entries are joined by ";;", at which fileDialog splits them again to count filters.
QString qtFilter(const std::vector<std::pair<std::string, std::string>>& filters)
{
    QStringList parts;
    for (const auto& [desc, pattern] : filters) {
        QString d = QString::fromStdString(desc);
        QString p = QString::fromStdString(pattern).replace(';', ' ');
        parts << (d.contains('(') ? d.left(d.indexOf('(')).trimmed() + " (" + p + ")" : d + " (" + p + ")");
    }
    return parts.join(";;");
}

BOOL fileDialog(bool save, OPENFILENAME* ofn)
{
    if (ui::test::FileDialogHook* hook = ui::test::FileDialogHook::installed()) return hook->answer(save, ofn);
    const ui::ModalFocus focus;
    QFileDialog dlg(ownerWidget(ofn->hwndOwner), QString::fromStdString(ofn->title), ui::fromCp936(ofn->initialDir));
    dlg.setOption(QFileDialog::DontUseNativeDialog, true);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // Qt asks before overwriting unless told not to, so the missing flag has to be turned into an
    // option.
    if (save && !(ofn->flags & OFN_OVERWRITEPROMPT)) dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
    QString filter = qtFilter(ofn->filters);
    if (!filter.isEmpty()) {
        dlg.setNameFilter(filter);
        QStringList names = filter.split(";;");
        // The record counts filters from 1 and the list from 0: 2 selects names[1], while 0
        // selects the first. An index past the end leaves Qt's own selection.
        int i = ofn->nFilterIndex > 0 ? ofn->nFilterIndex - 1 : 0;
        if (i < names.size()) dlg.selectNameFilter(names[i]);
    }
    if (!ofn->defExt.empty()) dlg.setDefaultSuffix(QString::fromStdString(ofn->defExt));
    if (!ofn->file.empty()) dlg.selectFile(ui::fromCp936(ofn->file));
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return FALSE;
    std::string chosen = ui::toCp936(dlg.selectedFiles().first());
    // The limit counts code page 936 bytes and leaves one for a terminator: with nMaxFile 260, a
    // path of 259 bytes passes and one of 260 gives FALSE. The record is written only after this
    // check, so a refusal or a cancel leaves it as it was.
    if (static_cast<int>(chosen.size()) >= ofn->nMaxFile) return FALSE;
    ofn->file = chosen;
    ofn->fileTitle = ui::toCp936(QFileInfo(dlg.selectedFiles().first()).fileName());
    // A selected filter that is not in the list gives -1 + 1 = 0, the same as having no filters.
    ofn->nFilterIndex =
        filter.isEmpty() ? 0 : static_cast<int>(filter.split(";;").indexOf(dlg.selectedNameFilter())) + 1;
    return TRUE;
}

// Qt's translation file name of a language the system's texts are written in; empty for others.
QString translationName(uint16_t langId)
{
    switch (ui::primaryLanguage(langId)) {
    // The sublanguage tells the two scripts apart: 0x0404 >> 10 is 1 and gives zh_TW, 0x0804 >> 10
    // is 2 and gives zh_CN, as does every other value.
    case 0x04: return (langId >> 10) == 1 ? QStringLiteral("zh_TW") : QStringLiteral("zh_CN");
    case ui::LANG_FRENCH: return QStringLiteral("fr");
    default: return QString();
    }
}

// Owned here, and null while Qt's English texts are in use.
QTranslator* standardTexts = nullptr;

}  // namespace

namespace ui {

// Fills a box that is never shown, through the same addButtons as showBox, so the texts agree with
// what a user would see. Widgets need an application object; without one the list is empty.
std::vector<std::string> messageBoxButtons(const MessageBoxRequest& request)
{
    std::vector<std::string> texts;
    if (!QApplication::instance()) return texts;
    QMessageBox box;
    for (const auto& [button, id] : addButtons(box, request)) texts.push_back(button->text().toStdString());
    return texts;
}

void removeStandardTexts()
{
    if (!standardTexts) return;
    QCoreApplication::removeTranslator(standardTexts);
    delete standardTexts;
    standardTexts = nullptr;
}

// The old translator goes first, so every failure ends in English and not in the language loaded
// before. English succeeds at once, even without an application object.
bool installStandardTexts(uint16_t langId, const std::string& folder)
{
    removeStandardTexts();
    if (primaryLanguage(langId) == primaryLanguage(LANGID_ENGLISH_US)) return true;
    const QString name = translationName(langId);
    if (name.isEmpty() || !QCoreApplication::instance()) return false;
    const QString where =
        folder.empty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : QString::fromStdString(folder);
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QStringLiteral("qtbase_") + name, where)) return false;
    // Qt does not take ownership of an installed translator, so the pointer is kept for
    // removeStandardTexts. A failed load has already freed it through the unique_ptr.
    standardTexts = translator.release();
    QCoreApplication::installTranslator(standardTexts);
    return true;
}

int messageBox(const MessageBoxRequest& request, CWnd* owner)
{
    if (test::MessageBoxHook* hook = test::MessageBoxHook::installed()) return hook->answer(request);
    return showBox(request, owner);
}

void installStatusMessageBox()
{
    // A second install would record statusBox as its own predecessor and lose the box to put back.
    if (statusBoxInstalled) return;
    previousBox = vqMessageBox::install(&statusBox);
    statusBoxInstalled = true;
}

void uninstallStatusMessageBox()
{
    if (!statusBoxInstalled) return;
    vqMessageBox::install(previousBox);
    statusBoxInstalled = false;
}

}  // namespace ui

// The help id is ignored. Null text becomes an empty string, since a std::string cannot be made
// from null.
int AfxMessageBox(const char* text, UINT type, UINT)
{
    ui::MessageBoxRequest r;
    r.text = text ? text : "";
    r.caption = "MZ462Win";
    r.type = type;
    return ui::messageBox(r);
}

int MessageBox(CWnd* owner, const char* text, const char* caption, UINT type)
{
    ui::MessageBoxRequest r;
    r.text = text ? text : "";
    // Only a null caption is replaced; an empty one stays empty.
    r.caption = caption ? caption : "MZ462Win";
    r.type = type;
    return ui::messageBox(r, owner);
}

BOOL GetOpenFileName(OPENFILENAME* ofn) { return fileDialog(false, ofn); }
BOOL GetSaveFileName(OPENFILENAME* ofn) { return fileDialog(true, ofn); }
