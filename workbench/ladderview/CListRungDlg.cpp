/*
 * Lets the user edit one rung as instruction text, working on a special block of lines that the
 * program holds open meanwhile. OnInitDialog opens the block over firstLine to lastLine, parseText
 * refills it from the edit field, and checkRung compiles its lines and fills the log. OnOK commits
 * the block through commitRung, whereas OnCancel or the destructor gives it back. blockOpen_
 * records whether the block is still open, so each opening is ended once. program and the line
 * range must be set before the dialog starts.
 */
#include "workbench/ladderview/CListRungDlg.h"

#include <QPlainTextEdit>

#include "model/ladder/vqLadderGrid.h"
#include "model/ladder/vqRungArray.h"
#include "model/ladder/vqRungBuilder.h"
#include "model/program/vqLine.h"
#include "model/program/vqLineArray.h"
#include "model/program/vqLineInfo.h"
#include "workbench/ladderview/CLadderElements.h"

namespace {

constexpr long kRunning = 5164;
constexpr long kCorrectFirst = 5136;

constexpr DWORD kTextStyle = WS_BORDER | WS_HSCROLL | WS_VSCROLL | ES_MULTILINE | ES_AUTOHSCROLL | WS_TABSTOP;

const DlgTemplate kTemplate = {
    IDD_LIST_RUNG,
    "Editeur réseau List",
    WS_POPUP | WS_CAPTION | WS_SYSMENU,
    424,
    258,
    {
        {IDC_LIST_RUNG_TEXT, CtlKind::Edit, "", 7, 7, 410, 123, kTextStyle},
        {0xFFFF, CtlKind::Static, "Erreurs / Avertissements de réversibilité", 7, 141, 187, 10},
        {IDC_LIST_RUNG_LOG, CtlKind::Edit, "", 7, 156, 410, 70, kTextStyle | ES_READONLY},
        {IDC_LIST_RUNG_VALIDATE, CtlKind::Button, "&Valider", 102, 237, 50, 14, WS_TABSTOP},
        {IDOK, CtlKind::DefButton, "&OK", 186, 237, 50, 14, WS_TABSTOP},
        {IDCANCEL, CtlKind::Button, "&Annuler", 270, 237, 50, 14, WS_TABSTOP},
    },
};
// Defined after kTemplate because objects in one source file are constructed in order, and the
// registration needs the finished template.
const ui::DialogTemplateRegistration kRegistration(kTemplate);

}  // namespace

CListRungDlg::CListRungDlg(CWnd* parent) : CDialog(IDD_LIST_RUNG, parent)
{
    OnCommandId(IDC_LIST_RUNG_VALIDATE, [this] { OnValidate(); });
}

CListRungDlg::~CListRungDlg()
{
    // However the dialog went, no line stays in the block neither sent nor taken back.
    if (program && blockOpen_) program->cancelInsertSpecial();
}

// Splits at CR and swallows an LF behind it. "A\r\n\r\nB\r\n" gives "A", "" and "B": inner empty
// lines stay, the final line end adds none. Empty text still gives one empty line.
std::vector<std::string> CListRungDlg::splitLines(const std::string& text)
{
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t cr = text.find('\r', start);
        if (cr == std::string::npos) {
            if (start == 0 || start < text.size()) out.push_back(text.substr(start));
            return out;
        }
        out.push_back(text.substr(start, cr - start));
        start = cr + 1;
        if (start < text.size() && text[start] == '\n') ++start;
    }
}

bool CListRungDlg::showSymbols() const
{
    return displayContext && displayContext->word[ladderinfo::kDisplaySymbols] != 0;
}

std::string CListRungDlg::blockText()
{
    std::string text;
    // Both ends are included, so an end before the start gives empty text. The CR LF written after
    // each line is what splitLines takes apart again.
    for (int j = program->SpecialStart(); j <= program->SpecialEnd(); ++j) {
        vqString t;
        (*program)[j].text(t, showSymbols() ? 1 : 0, 1, 0);
        text += static_cast<const char*>(t);
        text += "\r\n";
    }
    return text;
}

void CListRungDlg::showLog()
{
    if (logEdit_) logEdit_->SetWindowText(*program->getLog());
}

BOOL CListRungDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    textEdit_ = edit(IDC_LIST_RUNG_TEXT);
    logEdit_ = edit(IDC_LIST_RUNG_LOG);
    font_.CreateFont(-13, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, FIXED_PITCH, "Courier");
    for (CEdit* e : {textEdit_, logEdit_}) {
        if (!e) continue;
        e->SetFont(&font_, TRUE);
        // Instruction lines are never wrapped: both scroll bars instead.
        if (auto* plain = qobject_cast<QPlainTextEdit*>(e->widget())) plain->setLineWrapMode(QPlainTextEdit::NoWrap);
    }
    if (!program) return TRUE;
    program->setSpecial(firstLine, lastLine, 0);
    blockOpen_ = true;
    // A first line beyond the last means there is no existing text, and the field starts empty.
    if (firstLine <= lastLine) {
        if (textEdit_) textEdit_->SetWindowText(blockText().c_str());
        checkRung(true, true);
    }
    if (textEdit_) textEdit_->SetFocus();
    // FALSE tells the dialog code that the focus has already been set here.
    return FALSE;
}

// Rebuilds the block from the typed text. The returned status comes from the last line, so
// erroneous remembers a refusal of an earlier one. Per-line errors are logged only while
// connected.
vqStatus CListRungDlg::parseText(bool reformat)
{
    program->removeSpecial();
    program->LAlogClear();
    const std::string text = textEdit_ ? textEdit_->GetWindowText() : std::string();
    const bool connected = program->connected() != 0;
    vqStatus result;
    bool erroneous = false;
    for (const std::string& piece : splitLines(text)) {
        vqString line(piece.c_str());
        result = program->insertSpecial(line);
        if (connected && !result) {
            vqStatus logged = result;
            program->LAlog(-1, logged, 1);
            erroneous = true;
        }
    }
    if (connected && !erroneous) return result;
    // After an error while connected, the field is rewritten from the block even without reformat.
    // Offline this happens only on request, and correct text typed while connected stays as it is.
    if ((connected && erroneous) || (!connected && reformat)) {
        if (textEdit_) textEdit_->SetWindowText(blockText().c_str());
        if (connected) result.log(kCorrectFirst);
    }
    return result;
}

vqStatus CListRungDlg::checkRung(bool show, bool checkConversion)
{
    // Each line of the block compiled again: its errors go into the log.
    vqStatus status;
    std::vector<std::string> texts;
    for (int j = program->SpecialStart(); j <= program->SpecialEnd(); ++j) {
        // Lines already flagged as compiled are skipped. The others are collected before the first
        // validateLine, so the walk over the block is over by then.
        if (program->Info(j) & vqInfo::kCompiled) continue;
        vqString t;
        (*program)[j].text(t, 0, 1, 0);
        texts.emplace_back(static_cast<const char*>(t));
    }
    for (const std::string& t : texts) {
        vqString line(t.c_str());
        vqStatus s = program->validateLine(line);
        if (s) continue;
        // Keeps the latest failure; with no failure the initial status is returned.
        status = s;
        program->LAlog(-1, s, 1);
    }
    if (show) showLog();
    if (status && checkConversion && program->SpecialEnd() >= program->SpecialStart()) {
        vqRungBuilder& rb = *program->getRB();
        vqLadderGrid scratch;
        // The grid is built only to test the conversion to ladder and is then discarded. The log
        // is shown again to pick up whatever the build added.
        rb.buildGrid(scratch, rb.userRung(firstLine));
        if (show) showLog();
    }
    return status;
}

void CListRungDlg::OnValidate()
{
    if (!program) return;
    parseText(true);
    checkRung(true, true);
}

vqStatus CListRungDlg::commitRung()
{
    vqStatus parsed = parseText(false);
    // Leaves with the block still open, which tells OnOK that the error has already been shown and
    // no reopening is needed.
    if (program->connected() && !parsed) {
        showLog();
        vqStatus(parsed.code()).show(0);
        return parsed;
    }
    // Whatever its outcome, the block is closed afterwards.
    vqStatus status = program->insertSpecialLines();
    blockOpen_ = false;
    // Committing an empty text can leave the program without lines, so one empty line is put in.
    if (program->NumLines() == 0) {
        vqString empty("");
        program->insert(empty, 1);
    }
    return status;
}

void CListRungDlg::OnOK()
{
    if (!program) return CDialog::OnOK();
    // Tested before the text is parsed, so a refusal leaves the block and the typed text
    // untouched.
    if (program->plcRunning()) {
        vqStatus(kRunning).show(0);
        return;
    }
    vqStatus status = commitRung();
    if (!status) {
        // Stays open with the text as typed: a refusal of the controller closed the block and
        // gave the rung back, so the block opens again over it for the next try.
        if (!blockOpen_) {
            status.show(2);
            program->setSpecial(firstLine, lastLine, 0);
            blockOpen_ = true;
        }
        return;
    }
    program->getRA()->showAllAsLadder();
    CDialog::OnOK();
}

void CListRungDlg::OnCancel()
{
    if (program && blockOpen_) program->cancelInsertSpecial();
    // Cleared so that the destructor does not cancel the same block a second time.
    blockOpen_ = false;
    CDialog::OnCancel();
}
