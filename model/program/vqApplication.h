#pragma once
// vqApplication: the document the shell opens, edits, saves and connects. It owns the program
// and the object list (symbols, comments and the controller configuration), is bound to the
// PLC object through which both reach the controller, and reads and writes the project file.

#include "common/vqStatus.h"
#include "common/vqString.h"

class vqClipBoard;
class vqDataFile;
class vqLineArray;
class vqPLCObjectList;
class vqPlc;
class vqTableList;
class vqUserProfile;

class vqApplication {
public:
    // The profile, PLC object, table list and clipboard belong to the caller and outlive the
    // application.
    vqApplication(const vqUserProfile* profile, vqPlc* plc, vqTableList* tables, vqClipBoard* clipboard);
    ~vqApplication();
    vqApplication(const vqApplication&) = delete;
    vqApplication& operator=(const vqApplication&) = delete;

    vqLineArray* GetLA() { return program; }
    vqPLCObjectList* GetObjList() { return objectList; }

    // Reads a project file of version 1.0 or 0.1 into the program and the object list. A file
    // that is short or damaged anywhere is refused before anything is replaced.
    vqStatus open(const char* fileName);
    // Writes the project file under the application's name, version 1.0, through a temporary
    // file renamed over the old one; the old file stays whole whatever fails.
    vqStatus save(unsigned char makeBackup);
    vqStatus readMZ4Header(vqDataFile& file);
    vqStatus newApp();
    vqStatus close();

    vqStatus connect();
    vqStatus disconnect();
    unsigned char isConnected() const { return connected; }

    vqStatus createBinary();
    vqStatus download();
    vqStatus upload();
    unsigned char programValidForRun() const;

    unsigned char Modified() const;
    void Modified(unsigned char m);
    const vqString& Name() const { return name; }
    void Name(vqString n) { name = n; }
    unsigned int plcType() const { return type; }
    void plcType(unsigned int t) { type = t; }

    // The backup of a save: the name with its extension replaced by ext (no leading dot needed).
    static vqString backupName(const char* fileName, const char* ext);

private:
    vqLineArray* program = nullptr;
    vqPLCObjectList* objectList = nullptr;
    vqPlc* controller = nullptr;
    unsigned int type = 0;
    vqString name;
    unsigned char modified = 0;
    unsigned char connected = 0;
    const vqUserProfile* profile = nullptr;
    vqClipBoard* clipboard = nullptr;
};
