/*
 * Keeps program lines in order in a vqFastLA store, all passing through the one bound line: add
 * appends a copy, getFirst then getNext walk the store, and flush empties it and restarts the
 * count.
 */
#include "model/program/vqClipBoard.h"

#include "model/program/vqLine.h"

vqClipBoard::vqClipBoard(vqTableList*, const char* fileName)
    : line(std::make_unique<vqLine>()), store(100), name(fileName ? fileName : "")
{
    created = store.create(line.get(), fileName) == 0;
}

vqClipBoard::~vqClipBoard() = default;

void vqClipBoard::setObjList(vqPLCObjectList* list) { line->setObjList(list); }

void vqClipBoard::add(vqLine& l)
{
    *line = l;
    if (store.append(count + 1) == 0) ++count;
}

void vqClipBoard::getFirst(vqLine& l)
{
    store.readIn(1);
    l = *line;
}

void vqClipBoard::getNext(vqLine& l)
{
    store.skip();
    store.readIn();
    l = *line;
}

void vqClipBoard::flush()
{
    store.zap();
    count = 0;
}
