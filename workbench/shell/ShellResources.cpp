/*
 * Holds the main frame's menu bar, its accelerator keys and a few strings as data, and hands them
 * to the ui resource functions under the ids of ShellIds.h. Menu entries and keys carry nothing
 * but a command id, so a new entry also needs a handler and an enable rule for that id in the
 * frame. The menu, the key table and the first string share IDR_MAINFRAME, one id for three kinds
 * of resource. registerResources has to run before a frame asks for any of them.
 */
#include "workbench/shell/ShellIds.h"

#include "platform/ui/Resources.h"

namespace {

using M = MenuItem;

// The order of the popups matters outside this table: the screenshot program opens the title at
// index 4, which is Automate here (Fichier 0, Edition 1, Outils 2, Configuration 3), so a popup
// put before it changes the picture. In a label, & marks the mnemonic letter and the text after
// the tab is the shortcut shown to the user; the keys themselves are bound in mainAccelerators, so
// the two have to be changed together. A new command entry also needs a row in CommandsTest, which
// fails on a menu id it has no row for.
const MenuResource mainMenu = {
    IDR_MAINFRAME,
    {
        M::sub("&Fichier",
               {
                   M::item("&Nouveau\tCtrl+N", ID_FILE_NEW_APP),
                   M::item("&Ouvrir...\tCtrl+O", ID_FILE_OPEN_APP),
                   M::item("En&registrer\tCtrl+S", ID_FILE_SAVE_APP),
                   M::item("Enregistrer &sous", ID_FILE_SAVE_AS_APP),
                   M::item("&Fermer", ID_FILE_CLOSE_APP),
                   M::sep(),
                   M::sub("&Importer",
                          {
                              M::item("&Programme ASCII", ID_IMPORT_ASCII),
                              M::item("&Symboles", ID_IMPORT_SYMBOLS),
                              M::item("Symboles et &Commentaires", ID_IMPORT_SYMBOLS_COMMENTS),
                          }),
                   M::sub("&Exporter",
                          {
                              M::item("&Programme ASCII", ID_EXPORT_ASCII),
                              M::item("&Symboles", ID_EXPORT_SYMBOLS),
                              M::item("Programme S&ource", ID_EXPORT_SOURCE),
                          }),
                   M::sep(),
                   M::sub("Sécuri&té",
                          {
                              M::item("&Niveau Supervision", ID_SUPERVISION_LEVEL),
                              M::item("&Changer mot de passe", ID_CHANGE_PASSWORD),
                          }),
                   M::sep(),
                   M::item("Im&primer\tCtrl+P", ID_FILE_PRINT),
                   M::item("&Configurer impression...", ID_FILE_PRINT_SETUP),
                   M::sep(),
                   M::item("&Quitter\tCtrl+Q", ID_APP_EXIT),
               }),
        M::sub("&Edition",
               {
                   M::item("&Annuler\tCtrl+Z", ID_EDIT_UNDO_VIEW),
                   M::sep(),
                   M::item("Cou&per\tCtrl+X", ID_EDIT_CUT_VIEW),
                   M::item("&Copier\tCtrl+C", ID_EDIT_COPY_VIEW),
                   M::item("C&oller\tCtrl+V", ID_EDIT_PASTE_VIEW),
                   M::sep(),
                   M::item("Rec&hercher\tCtrl+F", ID_EDIT_FIND_VIEW),
                   M::item("&Remplacer\tCtrl+R", ID_EDIT_REPLACE_VIEW),
               }),
        M::sub("&Outils",
               {
                   M::item("Editeur &List", ID_LIST_EDITOR),
                   M::item("Editeur L&adder", ID_LADDER_EDITOR),
                   M::item("Editeur de &données", ID_DATA_EDITOR),
                   M::item("Editeur de &symboles", ID_SYMBOL_EDITOR),
                   M::item("Editeur de &configuration", ID_CONFIG_EDITOR),
                   M::item("&Références croisées", ID_CROSS_REFERENCES),
                   M::item("Liste des &erreurs", ID_ERROR_LIST),
                   M::sep(),
                   M::item("&Préférences", ID_PREFERENCES),
                   M::item("&Valider programme", ID_VALIDATE_PROGRAM),
               }),
        M::sub("&Configuration",
               {
                   M::item("&Temporisateurs", 32771),
                   M::item("&Compteurs", 32772),
                   M::item("C&onstantes", 32773),
                   M::item("&Registres LIFO/FIFO", 32774),
                   M::item("Programmateurs cycli&ques", 32775),
                   M::item("Co&mpteur rapide", 32776),
                   M::item("%&PLS/%PWM", 32777),
                   M::item("&Filtrage des entrées", 32778),
                   M::item("&Entrée mémorisation d'état", 32779),
                   M::item("Entrée R&un/Stop", 32780),
                   M::item("&Sortie sécurité", 32781),
                   M::item("Mo&de de scrutation", 32782),
                   M::item("&Nom de l'application", 32783),
                   M::item("Port d'e&xtension", 32784),
                   M::item("Pr&ise Console", 32785),
                   M::item("Bloc &horodateur", 32786),
               }),
        M::sub("&Automate",
               {
                   M::item("Changer &version AP", ID_CHANGE_PLC_VERSION),
                   M::item("&Adresse Automate", ID_PLC_ADDRESS),
                   M::sep(),
                   M::sub("&Transférer",
                          {
                              M::item("&AP  => PC", ID_PLC_TO_PC),
                              M::item("&PC  => AP", ID_PC_TO_PLC),
                              M::item("AP  => &EEPROM", ID_PLC_TO_EEPROM),
                              M::item("EEP&ROM => AP", ID_EEPROM_TO_PLC),
                          }),
                   M::sep(),
                   M::item("&Connecter (mode connecté)", ID_CONNECT),
                   M::item("&Déconnecter (mode autonome)", ID_DISCONNECT),
                   M::sep(),
                   M::item("&Opérations Automate", ID_PLC_OPERATIONS),
                   M::item("&Run", ID_PLC_RUN),
                   M::item("&Stop\tCtrl+F5", ID_PLC_STOP),
                   M::item("&Init", ID_PLC_INIT),
                   M::sep(),
                   M::item("A&nimation\tCtrl+F6", ID_ANIMATION),
               }),
        M::sub("&Affichage",
               {
                   M::item("&Barre d'état\tCtrl+M", ID_VIEW_STATUS_BAR),
               }),
        M::sub("Fe&nêtre",
               {
                   M::item("&Fermer\tCtrl+F4", ID_CLOSE_WINDOW),
                   M::item("&Cascade", ID_WINDOW_CASCADE),
                   M::item("&Mosaïque", ID_WINDOW_TILE_HORZ),
               }),
        M::sub("&?",
               {
                   M::item("&Rubriques de l'aide", ID_HELP_FINDER),
                   M::item("&Index\tCtrl+F1", ID_HELP_INDEX_CMD),
                   M::sep(),
                   M::item("Editeur &List", ID_HELP_LIST),
                   M::item("Editeur L&adder", ID_HELP_LADDER_EDITOR),
                   M::item("&Vue Ladder", ID_HELP_LADDER_VIEW),
                   M::item("Editeur de &données", ID_HELP_DATA),
                   M::item("Editeur de &symboles", ID_HELP_SYMBOLS),
                   M::item("Editeur de &configuration", ID_HELP_CONFIG),
                   M::item("&Références croisées", ID_HELP_XREF),
                   M::sep(),
                   M::item("A propos de MZ4-62Win...", ID_APP_ABOUT),
               }),
    },
};

// FVIRTKEY makes the table's second column a virtual-key code instead of a character. The codes of
// the letter keys equal the upper-case ASCII letters, so 'N' (0x4E) is the N key, while 'n' (0x6E)
// would be the decimal key of the numeric pad.
constexpr BYTE C = FVIRTKEY | FCONTROL;
constexpr BYTE S = FVIRTKEY | FSHIFT;
constexpr BYTE A = FVIRTKEY | FALT;
// No modifier at all. F6 alone, Shift+F6 and Ctrl+F6 are three different commands below, so the
// flags are as much a part of a binding as the key.
constexpr BYTE V = FVIRTKEY;

// Each pair of flags and key stands here once; a second row for the same pair would leave one of
// the two commands out of reach of that key. The reverse is allowed: F1 and Ctrl+F1 both send
// ID_HELP_INDEX_CMD. The two pane commands on F6 and Shift+F6 have no menu entry, so removing
// their rows would take away their keys with nothing in mainMenu to replace them.
const AccelTable mainAccelerators = {
    IDR_MAINFRAME,
    {
        {C, 'N', ID_FILE_NEW_APP},       {C, 'O', ID_FILE_OPEN_APP},    {C, 'S', ID_FILE_SAVE_APP},
        {C, 'P', ID_FILE_PRINT},         {C, 'Q', ID_APP_EXIT},         {C, 'C', ID_EDIT_COPY_VIEW},
        {C, 'V', ID_EDIT_PASTE_VIEW},    {C, 'X', ID_EDIT_CUT},         {C, 'Z', ID_EDIT_UNDO},
        {C, VK_INSERT, ID_EDIT_COPY},    {S, VK_INSERT, ID_EDIT_PASTE}, {S, VK_DELETE, ID_EDIT_CUT_VIEW},
        {A, VK_BACK, ID_EDIT_UNDO_VIEW}, {C, 'M', ID_VIEW_STATUS_BAR},  {V, VK_F1, ID_HELP_INDEX_CMD},
        {C, VK_F1, ID_HELP_INDEX_CMD},   {C, VK_F5, ID_PLC_STOP},       {C, VK_F6, ID_ANIMATION},
        {V, VK_F6, ID_NEXT_PANE},        {S, VK_F6, ID_PREV_PANE},
    },
};

}  // namespace

namespace shell {

// Call it from running code, not from another file's static initialiser, which could run before
// the tables above are built.
void registerResources()
{
    // Passes the address of a table that lives until the program ends, so the pointer stays good
    // however long it is kept. A table local to this function would not do.
    ui::registerMenu(&mainMenu);
    ui::registerAccelerators(&mainAccelerators);
    // Not the caption the user sees once the package is up: CommandsTest reads "MZ4-62" there when
    // no file is open.
    ui::setString(IDR_MAINFRAME, "MZ462Win");
    // The indicators are blanks: their length is the pane's width.
    ui::setString(ID_INDICATOR_1, std::string(17, ' '));
    // The parentheses matter: they ask for 21 blanks, while braces would make a string of two
    // characters, the one with code 21 and a blank.
    ui::setString(ID_INDICATOR_MEMORY, std::string(21, ' '));
    ui::setString(ID_INDICATOR_RUN, std::string(10, ' '));
    ui::setString(ID_INDICATOR_MODE, std::string(16, ' '));
    // CommandsTest expects this very text as the title of both the open and the save-as dialog.
    ui::setString(IDS_FILE_DIALOG_TITLE, "Sélection de fichier");
}

}  // namespace shell
