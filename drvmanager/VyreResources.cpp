/*
 * Holds the module's dialogs and strings in English and French and hands them out through one
 * shared table. Builder functions return each dialog as a list of controls with its texts chosen
 * by a language flag. On the first call of resources(), Table adds each string in both languages,
 * builds both sets of dialogs and registers them by language id. The text functions look strings
 * up in that table and, where the caller needs it, convert them from UTF-8 to code page 936.
 */
#include "drvmanager/VyreResources.h"

#include <QString>

#include "platform/ui/uiText.h"

namespace vyre {

namespace {

// The Drivers page.
DlgTemplate driversPage(bool french)
{
    // Control ids are unique within one dialog only: 203 is a drop-down list here and a button on
    // the test page, so an id means nothing without its dialog. Labels with id -1 share that id
    // and cannot be told apart by it; controls whose text must change need an id of their own.
    DlgTemplate t;
    t.id = IDD_DRIVERS_PAGE;
    // A child window without a caption, since it is placed inside the property frame and is no
    // window of its own.
    t.style = WS_CHILD;
    t.cx = 252;
    t.cy = 170;
    t.items = {
        {-1, CtlKind::GroupBox, "Drivers", 7, 7, 238, 62, 0, 0},
        {227, CtlKind::Static, "", 15, 20, 150, 10, 0, 0},
        {203, CtlKind::DropDownList, "", 15, 32, 222, 13, WS_TABSTOP, 0},
        {201, CtlKind::Button, french ? "Installer / Mettre à jour" : "Install / update", 15, 50, 108, 14, WS_TABSTOP,
         0},
        {202, CtlKind::Button, french ? "Désinstaller ce driver" : "Uninstall this driver", 129, 50, 108, 14,
         WS_TABSTOP, 0},
        {-1, CtlKind::GroupBox, french ? "Info système" : "System info", 7, 75, 238, 72, 0, 0},
        {223, CtlKind::Static, "", 15, 87, 222, 10, 0, 0},
        {-1, CtlKind::Static, french ? "Info étendue :" : "Extended info :", 15, 99, 60, 10, 0, 0},
        {224, CtlKind::Static, "", 78, 99, 159, 10, 0, 0},
        {-1, CtlKind::Static, "Winsock :", 15, 111, 60, 10, 0, 0},
        {226, CtlKind::Static, "", 78, 111, 159, 10, 0, 0},
        {-1, CtlKind::Static, "DLLs VYRE :", 15, 123, 60, 10, 0, 0},
        {225, CtlKind::Static, "", 78, 123, 159, 10, 0, 0},
        {221, CtlKind::Static, "VyreDriver Manager Vx.y", 15, 154, 230, 10, 0, 0},
    };
    return t;
}

DlgTemplate installDialog(bool french)
{
    // No style is set here, so the template's default applies, unlike the two pages, which ask for
    // WS_CHILD.
    DlgTemplate t;
    t.id = IDD_INSTALL;
    t.caption = french ? "Installation/Mise à jour de driver" : "Driver installation/update";
    t.cx = 260;
    t.cy = 92;
    // The right-hand column starts at 199 and is 54 wide, so it ends at 253 and leaves the same
    // margin of 7 as on the left of the 260 wide dialog. The DWORD casts give both style flags one
    // type before they are combined. A longer translation must fit the same rectangle, because
    // both languages share the coordinates.
    t.items = {
        {-1, CtlKind::Static,
         french ? "Insérez la disquette d'installation du driver dans le lecteur sélectionné et appuyez sur OK."
                : "Insert the driver installation disk in the selected device then click OK.",
         7, 7, 246, 20, 0, 0},
        {-1, CtlKind::Static, french ? "Installer le driver à partir de :" : "Install the driver from :", 7, 32, 246,
         10, 0, 0},
        {1102, CtlKind::Edit, "", 7, 44, 186, 13, DWORD(WS_TABSTOP) | DWORD(ES_AUTOHSCROLL), 0},
        {1085, CtlKind::Button, french ? "Parcourir..." : "Browse...", 199, 43, 54, 14, WS_TABSTOP, 0},
        {IDOK, CtlKind::DefButton, "OK", 142, 70, 54, 14, WS_TABSTOP, 0},
        {IDCANCEL, CtlKind::Button, french ? "Annuler" : "Cancel", 199, 70, 54, 14, WS_TABSTOP, 0},
    };
    return t;
}

DlgTemplate testPage(bool french)
{
    // Unlike those on the Drivers page, the labels and group boxes here have ids of their own, so
    // code can reach each of them.
    DlgTemplate t;
    t.id = IDD_TEST_PAGE;
    t.style = WS_CHILD;
    t.cx = 252;
    t.cy = 176;
    // The spin control 239 starts at x 104, exactly where edit 238 ends (80 + 24), so the two look
    // like one field. ES_NUMBER limits typing in 238 and 206 to digits, but it sets no range; that
    // must be checked when the value is read. Edit 207 is disabled and has no tab stop, so it
    // displays the local address without letting the user change it.
    t.items = {
        {228, CtlKind::GroupBox, "Driver", 7, 4, 238, 78, 0, 0},
        {229, CtlKind::Static, french ? "Nom :" : "Name :", 14, 17, 64, 10, 0, 0},
        {205, CtlKind::DropDownList, "", 80, 15, 150, 13, WS_TABSTOP, 0},
        {240, CtlKind::Static, french ? "Numéro driver :" : "Driver instance :", 14, 33, 64, 10, 0, 0},
        {238, CtlKind::Edit, "", 80, 31, 24, 12, DWORD(WS_TABSTOP) | DWORD(ES_NUMBER), 0},
        {239, CtlKind::Spin, "", 104, 31, 10, 12, 0, 0},
        {230, CtlKind::Static, french ? "Adresse distante :" : "Remote address :", 14, 49, 64, 10, 0, 0},
        {204, CtlKind::Edit, "", 80, 47, 90, 12, WS_TABSTOP, 0},
        {231, CtlKind::Static, french ? "Adresse locale :" : "Local address :", 14, 65, 64, 10, 0, 0},
        {207, CtlKind::Edit, "", 80, 63, 90, 12, WS_DISABLED, 0},
        {232, CtlKind::GroupBox, french ? "Requête" : "Request", 7, 86, 238, 66, 0, 0},
        {233, CtlKind::Static, french ? "Requête :" : "Request :", 40, 98, 40, 10, 0, 0},
        {208, CtlKind::Static, "", 90, 98, 120, 10, 0, 0},
        {234, CtlKind::Static, "Type :", 40, 111, 40, 10, 0, 0},
        {211, CtlKind::DropDownList, "", 90, 109, 110, 13, WS_TABSTOP, 0},
        {235, CtlKind::Static, french ? "Délai (ms) :" : "Timeout(ms) :", 40, 125, 48, 10, 0, 0},
        {206, CtlKind::Edit, "", 90, 123, 40, 12, DWORD(WS_TABSTOP) | DWORD(ES_NUMBER), 0},
        {236, CtlKind::Static, french ? "Etat :" : "State :", 40, 139, 40, 10, 0, 0},
        {209, CtlKind::Static, "Idle", 90, 139, 120, 10, 0, 0},
        {217, CtlKind::DefButton, french ? "Connecter" : "Connect", 7, 157, 56, 14, WS_TABSTOP, 0},
        {213, CtlKind::Button, french ? "Lancer" : "Start", 67, 157, 56, 14, WS_TABSTOP, 0},
        {203, CtlKind::Button, french ? "Plus d'info..." : "More info...", 127, 157, 56, 14, WS_TABSTOP, 0},
        {202, CtlKind::Button, french ? "A propos" : "About", 189, 157, 56, 14, WS_TABSTOP, 0},
        {237, CtlKind::Static, french ? "Pas de drivers installé" : "No driver installed", 7, 80, 238, 12, SS_CENTER,
         0},
    };
    return t;
}

DlgTemplate driverInfo(bool french)
{
    DlgTemplate t;
    t.id = IDD_DRIVER_INFO;
    t.caption = french ? "Plus d'info..." : "More info...";
    t.cx = 220;
    t.cy = 160;
    // The first index is the language, the second the row. Both lists must keep the same order,
    // because the value control beside a label is found by row number alone.
    const char* labels[2][10] = {
        {"Driver :", "Version.Revision :", "Network.Station :", "Buffer size :", "Free sockets :", "Current socket :",
         "Adapter :", "Rate (Bauds) :", "Address version :", "Source address:"},
        {"Informations sur le driver :", "Version.Revision :", "Réseau.Station :", "Taille buffer :",
         "Sockets libres :", "Socket courante :", "Adaptateur :", "Débit (Bauds) :", "Version d'adressage :",
         "Adresse source :"}};
    // Row i lies at y = 7 + 12 * i and its value control has the id 216 + i. Row 3, the buffer
    // size, is thus at y 43 with id 219; the last row has id 225 and ends at y 125, above the OK
    // button at 138. An eleventh row would end at 137 and just fit, but the array size and the
    // loop limit would both have to change.
    for (int i = 0; i < 10; ++i) {
        t.items.push_back({-1, CtlKind::Static, labels[french ? 1 : 0][i], 7, 7 + 12 * i, 100, 10, 0, 0});
        t.items.push_back({216 + i, CtlKind::Static, "", 110, 7 + 12 * i, 103, 10, 0, 0});
    }
    t.items.push_back({IDOK, CtlKind::DefButton, "OK", 83, 138, 54, 14, WS_TABSTOP, 0});
    return t;
}

DlgTemplate aboutDialog(bool french)
{
    // The text control is empty in the template and 34 high, where the one-line texts of the other
    // dialogs are 10. The OK button is centred: (200 - 54) / 2 = 73.
    DlgTemplate t;
    t.id = IDD_ABOUT;
    t.caption = french ? "A propos" : "About";
    t.cx = 200;
    t.cy = 70;
    t.items = {
        {221, CtlKind::Static, "", 7, 7, 186, 34, 0, 0},
        {IDOK, CtlKind::DefButton, "OK", 73, 48, 54, 14, WS_TABSTOP, 0},
    };
    return t;
}

// One string in both languages, stored as UTF-8. Many texts are printf formats, so both versions
// must have the same conversions in the same order, or the arguments of a call would fit one
// language only. A doubled percent sign prints one: "#%lu %%S6=%d" with 3 and 5 gives "#3 %S6=5".
struct Texts {
    unsigned id;
    const char* english;
    const char* french;
};

// The module's string table.
constexpr Texts kStrings[] = {
    {101, "VYRE Drivers", "Drivers VYRE"},
    {102, "VYRE Driver Manager", "Gestionnaire des drivers VYRE"},
    {104, "VYRE Manager", "VYRE Manager"},
    {105, "VYRE Driver Manager help file name", "Nom de fichier d'aide VYREDriverManager"},
    {107, "Informations on the VYRE Driver Manager", "Informations sur le gestionnaire de drivers VYRE"},
    {108, "VYRE Drivers management", "Gestion des drivers VYRE"},
    {109, "VYRE Test", "VYRE Test"},
    {110, "Start", "Lancer"},
    {111, "VYRETest Help file name", "Nom de fichier d'aide VYRETest"},
    {112, "Stop", "Stopper"},
    {113, "VYRETest Error", "Erreur VYRETest"},
    {114, "Not enough memory !", "Pas assez de mémoire !"},
    {115, "Cannot open the driver !", "Impossible d'ouvrir le driver !"},
    {116, "Cannot attach the socket !", "Impossible d'attacher la socket !"},
    {117, "Connection...", "Connexion..."},
    {118, "Connected", "Connecté"},
    {119, "Cannot connect !", "Connexion impossible !"},
    {120, "N/A", "N/A"},
    {122, "COM1", "COM1"},
    {123, "COM2", "COM2"},
    {124, "COM3", "COM3"},
    {125, "COM4", "COM4"},
    {126, "300", "300"},
    {127, "600", "600"},
    {128, "1200", "1200"},
    {129, "2400", "2400"},
    {130, "4800", "4800"},
    {131, "9600", "9600"},
    {132, "19200", "19200"},
    {133, "38400", "38400"},
    {134, "SOLMA server %s is not valid !", "Serveur SOLMA %s invalide !"},
    {135, "Datagram build error !", "Erreur de construction de datagramme !"},
    {136, "Timeout error in function %s !", "Erreur de délai dans la fonction %s !"},
    {137, "No local ACK in function %s !", "Pas d'ACK local dans la fonction %s !"},
    {138, "No remotel ACK in function %s !", "Pas d'ACK distant dans la fonction %s !"},
    {139, "Error '%s' (%u) in function %s !", "Erreur '%s' (%u) dans la fonction %s !"},
    {140, "Send and receive", "Envoi et reçoit"},
    {141, "Request #%lu : invalid response (0x%02X) !", "Requête #%lu : Réponse invalide (0x%02X) !"},
    {142, "Request #%lu ERR=%02Xh", "Requête #%lu ERR=%02Xh"},
    {143, "#%lu %%S6=%d", "#%lu %%S6=%d"},
    {144, "Disconnected", "Déconnecté"},
    {145, "bytes", "octets"},
    {146, "Connect", "Connecter"},
    {153, "Disconnect", "Déconnecter"},
    {154, "1 installed driver", "Il y a 1 driver installé"},
    {155, "%d installed drivers", "Il y a %d drivers installés"},
    {156, "%s V%d.%d (Build %d)", "%s V%d.%d (Build %d)"},
    {157, "None", "Aucune"},
    {158, "Not installed", "Pas installé"},
    {160, "No driver installed", "Pas de drivers installés"},
    {161, "Cannot open the file :\n%s", "Impossible d'ouvrir le fichier :\n%s"},
    {164, "Cannot find the registry key : '%s'\r\nThe VYRE DriverManager is not correctly installed !",
     "La clé de base de registre '%s' n'existe pas\r\nLe gestionnaire de drivers VYRE n'a pas été installé "
     "correctement !"},
    {165, "V%d.%d", "V%d.%d"},
    {166, "Cannot build the request !", "Impossible de construire la requête !"},
    {168, "#%lu", "#%lu"},
    {169, "Cannot uninstall this driver !", "Impossible de désinstaller ce driver !"},
    {170, "Stay connected ?", "Rester connecté ?"},
    {171, "Cannot decode response #%lu", "Impossible de décoder la réponse no %lu"},
    {172, "You have insuffisient privilege to modify device configuration",
     "Vous n'avez pas les droits pour modifier la configuration d'un périphérique"},
};

// The table owns the dialog templates as well as the resource object that is given their
// addresses, so it must stay in place: a copied or moved table could leave the addresses pointing
// at the old one. A new dialog needs a larger second dimension and its own line in the
// constructor.
struct Table {
    ui::ModuleResources r;
    DlgTemplate dialogs[2][5];
    Table()
    {
        for (const Texts& s : kStrings) r.addString(s.id, s.english, s.french);
        // f serves as array index and as language flag: 0 builds the English set, 1 the French.
        for (int f = 0; f < 2; ++f) {
            dialogs[f][0] = driversPage(f);
            dialogs[f][1] = installDialog(f);
            dialogs[f][2] = testPage(f);
            dialogs[f][3] = driverInfo(f);
            dialogs[f][4] = aboutDialog(f);
            // The loop variable must be a reference, because its address is passed on. A copy
            // would end with each round and leave a dangling pointer. The set is registered only
            // after its five entries are filled.
            for (const DlgTemplate& t : dialogs[f]) r.addDialog(f ? ui::LANGID_FRENCH : ui::LANGID_ENGLISH_US, &t);
        }
    }
};

}  // namespace

const ui::ModuleResources& resources()
{
    // Built on the first call, not at load time, so code that runs during the start-up of another
    // source file can already use it. C++ guarantees that threads calling at once see one finished
    // table, and the returned reference stays valid until the program's statics are destroyed.
    static const Table table;
    return table.r;
}

std::string text(unsigned id, uint16_t langId) { return resources().loadString(id, langId); }

// Goes through ui's own string form, since the source is UTF-8 and the bytes wanted are code page
// 936. The result may differ in length from the input, so buffer sizes must be taken from it and
// not from the UTF-8 text.
std::string toCp936(const std::string& utf8) { return ui::toCp936(ui::fromUtf8(utf8)); }

// For texts that cross the driver manager's interfaces or go to showMessage, both of which expect
// code page 936; text() gives the unconverted UTF-8.
std::string textCp936(unsigned id, uint16_t langId) { return toCp936(text(id, langId)); }

}  // namespace vyre
