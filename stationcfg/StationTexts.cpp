/*
 * Keeps the user interface texts as two constant tables, English and French, and picks one by
 * language identifier. The French table starts as a copy of the English one, so a text not
 * replaced there appears in English. Each table is built at its first use and lasts until the
 * program ends, so a caller may keep a pointer to it, as StationListWindow does.
 */
#include "stationcfg/StationTexts.h"

namespace station {

namespace {

// Fields not assigned here, such as listCaption and resetCaption, keep the value Texts itself
// gives them, in both languages.
Texts makeEnglish()
{
    Texts t;
    t.targetStation = "Target Station :";
    t.addStation = "Add Station...";
    t.edit = "Edit...";
    t.remove = "Remove";
    t.ok = "OK";
    t.cancel = "Cancel";
    t.apply = "Apply";
    t.noDataAccess = "Error: the station list needs the SQLite data access library, which is not usable on "
                     "this machine.";
    // Ends in a colon because apply() appends the names of the values. unknownSpeed,
    // cannotOpenList and listError are also completed by their callers.
    t.cannotWrite = "Cannot write to Registry !!! Values not written:";
    t.noPort = "This station has no COM port: choose COM1 to COM4 for it before applying.";
    t.unknownSpeed = "This station's baud rate is not one the driver can use:";
    t.cannotOpenList = "Cannot open the station list:";
    t.listError = "Error:";
    t.dialogCaption = "Station Parameters";
    t.slaveFrame = "FERRO-LINK Slave Address";
    t.numbers = "Numbers";
    t.useModem = "Use modem";
    t.phoneNumber = "Phone Number";
    t.lineTab = "Line Parameters";
    t.advancedTab = "Advanced";
    t.baudRate = "Baud Rate";
    t.dataBits = "Data Bits";
    t.parity = "Parity";
    t.parityNone = "None";
    t.parityEven = "Even";
    t.parityOdd = "Odd";
    t.selfAdaptation = "Self Adaptation (in sec)";
    t.selfAdaptationUse = "Use";
    t.other = "Other";
    t.linkType = "Link Type";
    t.resetting = "Reset Ferrolink Driver ...";
    t.resetRefused = "Error: Can't reset driver !!!";
    t.resetFailed = "Error: Reset driver failed !!!";
    t.resetOk = "Reset Driver is OK";
    return t;
}

Texts makeFrench()
{
    Texts t = makeEnglish();
    // Tells the list window to replace the English captions that its template already carries.
    t.french = true;
    t.targetStation = "Station Cible:";
    t.addStation = "Ajouter...";
    t.edit = "Modifier";
    t.remove = "Supprimer";
    t.ok = "OK";
    t.cancel = "Annuler";
    t.apply = "Appliquer";
    t.noDataAccess = "Erreur: la liste des stations demande la bibliothèque d'accès aux données SQLite, "
                     "inutilisable sur cette machine.";
    // The accented letters are UTF-8, so these texts have to pass through a conversion, as in
    // message(), before they are shown.
    t.cannotWrite = "Impossible d'écrire dans la base de registres !!! Valeurs non écrites :";
    t.noPort = "Cette station n'a pas de port COM : choisissez COM1 à COM4 avant d'appliquer.";
    t.unknownSpeed = "La vitesse de cette station n'est pas utilisable par le driver :";
    t.cannotOpenList = "Impossible d'ouvrir la liste des stations :";
    t.listError = "Erreur:";
    t.dialogCaption = "Paramétres de la Station";
    t.slaveFrame = "Adresse Esclaves FERRO-LINK";
    t.numbers = "Nombres";
    t.useModem = "Utilisation Modem";
    t.phoneNumber = "N° Tél";
    t.lineTab = "Parametres Liaison";
    t.advancedTab = "Avancés";
    t.baudRate = "Vitesse";
    t.dataBits = "Données";
    t.parity = "Parité";
    t.parityNone = "Sans";
    t.parityEven = "Pair";
    t.parityOdd = "Impair";
    t.selfAdaptation = "Auto-Adaptation";
    t.selfAdaptationUse = "Valide";
    t.other = "Autre";
    t.linkType = "Type de liaison";
    t.resetting = "Redémarrage du driver FERROLINK...";
    t.resetRefused = "Erreur: impossible de redémarrer le driver !!!";
    t.resetFailed = "Erreur: impossible de redémarrer le driver !!!";
    t.resetOk = "Redémarrage du driver effectué";
    return t;
}

}  // namespace

const Texts& englishTexts()
{
    // A local static is initialised once, on the first call, even when several threads arrive
    // together.
    static const Texts t = makeEnglish();
    return t;
}

const Texts& frenchTexts()
{
    static const Texts t = makeFrench();
    return t;
}

// The low ten bits of a Windows language identifier hold the primary language, and 0x0C is French.
// France (0x040C) and Canada (0x0C0C) both reduce to 0x0C, while US English (0x0409) gives 0x09
// and, like any other language, gets the English texts.
const Texts& textsFor(int32_t langId) { return (langId & 0x3FF) == 0x0C ? frenchTexts() : englishTexts(); }

}  // namespace station
