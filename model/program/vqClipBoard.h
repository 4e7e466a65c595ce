#pragma once
// A plain list of program lines over a line store: the shared clipboard ("clip.dbf") and
// each program's undo store ("undo.dbf").

#include <memory>

#include "common/vqString.h"
#include "model/program/vqFastLA.h"

class vqLine;
class vqTableList;
class vqApplication;
class vqPLCObjectList;

class vqClipBoard {
public:
    // The table list is not used: the lines live in the store's own record file.
    vqClipBoard(vqTableList* tables, const char* name);
    ~vqClipBoard();
    vqClipBoard(const vqClipBoard&) = delete;
    vqClipBoard& operator=(const vqClipBoard&) = delete;

    // False when the store's record file could not be made.
    bool isOpen() const { return created; }

    void add(vqLine& l);
    void getFirst(vqLine& l);
    void getNext(vqLine& l);
    int num() const { return count; }
    void flush();

    // The object list through which the held lines show their symbols.
    void setObjList(vqPLCObjectList* list);

    // The application whose program last copied lines into this clipboard.
    vqApplication* getOwner() const { return owner; }
    void setOwner(vqApplication* app) { owner = app; }

private:
    std::unique_ptr<vqLine> line;
    vqApplication* owner = nullptr;
    vqFastLA store;
    int count = 0;
    vqString name;
    bool created = false;
};
