/*
 * Keeps named controller values fresh by reading them from the PLC in small asynchronous batches.
 * Tables hold use-counted items in a circular list, and the manager rings the tables, with
 * current_ as the place where the next batch starts. Each step() polls the pending batch or sends
 * a new one; a completed batch marks its items read, and a table with all items marked ends a
 * cycle and starts over. A batch holds raw pointers into items, so deleting an item or unlinking a
 * table raises abandonBatch_, which makes step() flush instead of receive.
 */
#include "workbench/shell/CAnimation.h"

#include <cstring>

#include "model/program/vqPLCObjectList.h"
#include "model/program/vqValue.h"
#include "plc/vqPlc.h"

CAnimationManager* CAnimationManager::instance_ = nullptr;

// ---- Table ----

vqString CAnimationTable::completeName(const char* name)
{
    vqString out(name ? name : "");
    static const struct {
        const char* contains;
        const char* suffix;
    } rules[] = {{"%C", ".V"}, {"%TM", ".V"}, {"%DR", ".S"}, {"%PWM", ".R"}, {"%PLS", ".Q"}, {"%FC", ".V"}};
    // A dot ends the search, so at most one suffix is added and a completed name passes through
    // unchanged: "%TM3" becomes "%TM3.V", and "%TM3.P" keeps its own suffix.
    for (const auto& r : rules) {
        const char* text = out;
        if (std::strchr(text, '.')) break;
        if (std::strstr(text, r.contains)) out += r.suffix;
    }
    return out;
}

CAnimationTable::CAnimationTable(vqPLCObjectList* objects) : objects_(objects)
{
    // A table joins the ring only here, so one made while no manager exists stays outside it for
    // good.
    if (CAnimationManager* m = CAnimationManager::instance()) m->link(this);
}

CAnimationTable::~CAnimationTable()
{
    CAnimationManager* m = CAnimationManager::instance();
    if (m) m->releasePlcState();
    stop();
    removeAll();
    if (m) m->unlink(this);
}

CAnimationItem* CAnimationTable::findItem(const char* name) const
{
    const vqString wanted = completeName(name);
    for (CAnimationItem* i = first_; i; i = nextItem(i))
        if (std::strcmp(i->name, wanted) == 0) return i;
    return nullptr;
}

CAnimationItem* CAnimationTable::nextItem(const CAnimationItem* item) const
{
    if (!item || item->next == first_) return nullptr;
    return item->next;
}

// The end of the walk depends on the manager's current table: start at current() and do not let a
// step() run in between, as it can move that table.
CAnimationTable* CAnimationTable::nextTable() const
{
    CAnimationManager* m = CAnimationManager::instance();
    if (!m || next_ == m->current()) return nullptr;
    return next_;
}

int CAnimationTable::itemCount() const
{
    int n = 0;
    for (CAnimationItem* i = first_; i; i = nextItem(i)) ++n;
    return n;
}

vqStatus CAnimationTable::addReference(const char* name)
{
    const vqString completed = completeName(name);
    if (CAnimationItem* found = findItem(completed)) {
        ++found->userCount;
        return vqStatus();
    }
    auto* item = new CAnimationItem;
    item->name = completed;
    item->table = this;
    if (!first_) {
        first_ = item;
        item->next = item->previous = item;
    } else {
        item->next = first_;
        item->previous = first_->previous;
        first_->previous->next = item;
        first_->previous = item;
    }
    // The item is linked before it is resolved, so both failure paths below can undo everything
    // through deleteItem().
    vqStatus s;
    if (!objects_) s = vqStatus(2300);
    else s = objects_->getReference(completed, item->reference, 1, 0);
    if (!s) {
        deleteItem(item);
        return s;
    }
    if (!item->reference.isAnimatable()) {
        deleteItem(item);
        s.log(2300);
        return s;
    }
    return s;
}

vqStatus CAnimationTable::removeReference(const char* name)
{
    if (CAnimationItem* item = findItem(name)) {
        // Additions and removals must pair up: after two additions the count is 2, the first
        // removal leaves the item with 1, the second deletes it.
        if (--item->userCount < 1) deleteItem(item);
    }
    return vqStatus();
}

vqStatus CAnimationTable::readValue(const char* name, vqValue& value) const
{
    const CAnimationItem* item = findItem(name);
    if (!item) return vqStatus(2302);
    return item->reference.read(value);
}

void CAnimationTable::deleteItem(CAnimationItem* item)
{
    if (item->next == item) {
        first_ = nullptr;
    } else {
        if (first_ == item) first_ = item->next;
        item->previous->next = item->next;
        item->next->previous = item->previous;
    }
    // The batch in flight may point at this item's reference.
    if (CAnimationManager* m = CAnimationManager::instance()) m->abandonBatch_ = 1;
    delete item;
}

void CAnimationTable::removeAll()
{
    while (first_) deleteItem(first_);
}

void CAnimationTable::start()
{
    // Marks left from an earlier run would let the first cycle complete without a fresh read of
    // those items.
    for (CAnimationItem* i = first_; i; i = nextItem(i)) i->read = 0;
    valuesValid = 0;
    active = 1;
}

vqStatus CAnimationTable::stop()
{
    active = 0;
    return vqStatus();
}

// ---- Manager ----

CAnimationManager::CAnimationManager(vqPlc* plc)
    : plc_(plc), batchReferences_(new vqReference*[kMaxBatch]()), batchItems_(new CAnimationItem*[kMaxBatch]())
{
    instance_ = this;
}

// Deletes the tables still linked. Each table's destructor calls unlink(), which moves current_ on
// until it is null, so the tables must be heap objects and instance_ has to stay set until the
// loop ends.
CAnimationManager::~CAnimationManager()
{
    while (current_) delete current_;
    delete[] batchReferences_;
    delete[] batchItems_;
    if (instance_ == this) instance_ = nullptr;
}

void CAnimationManager::link(CAnimationTable* table)
{
    if (!current_) {
        current_ = table;
        table->next_ = table->previous_ = table;
        return;
    }
    table->next_ = current_;
    table->previous_ = current_->previous_;
    current_->previous_->next_ = table;
    current_->previous_ = table;
}

void CAnimationManager::unlink(CAnimationTable* table)
{
    // A null next_ means the table was never linked.
    if (!table->next_) return;
    if (table->next_ == table) {
        current_ = nullptr;
    } else {
        if (current_ == table) current_ = table->next_;
        table->previous_->next_ = table->next_;
        table->next_->previous_ = table->previous_;
    }
    table->next_ = table->previous_ = nullptr;
    // Its items are gone with it; so must the batch that held them.
    abandonBatch_ = 1;
}

void CAnimationManager::step()
{
    if (!plc_ || !plc_->IsOpenCommunication()) {
        batchPending_ = 0;
        batchSize_ = 0;
        return;
    }
    // Zero means the limit is unknown, as after a failure or closed communication, and is asked
    // again. A limit of 32 is cut to 20, the length of both batch arrays; 12 is used as it is.
    if (batchSize_ == 0) {
        batchSize_ = static_cast<int>(plc_->MaxReferencesInList());
        if (batchSize_ > kMaxBatch) batchSize_ = kMaxBatch;
    }
    if (!batchPending_) {
        sendNextBatch();
        return;
    }
    // Must come before the receive, because the batch arrays may point at deleted items. Surviving
    // items were not marked read, so a later batch can pick them up again.
    if (abandonBatch_) {
        plc_->FlushAsyncReadReferenceList();
        batchPending_ = 0;
        batchCount_ = 0;
        abandonBatch_ = 0;
        return;
    }
    unsigned char complete = 0;
    const bool withState = plcStateRequests_ > 0;
    vqStatus s = plc_->ReceiveAsyncReadReferenceList(complete, batchReferences_, static_cast<unsigned>(batchCount_),
                                                     withState ? 1 : 0, withState ? &plcState_ : nullptr);
    if (!s) {
        batchPending_ = 0;
        batchCount_ = 0;
        batchSize_ = 0;
        return;
    }
    if (!complete) return;
    batchPending_ = 0;
    for (int i = 0; i < batchCount_; ++i) batchItems_[i]->read = 1;
    // rotate() goes first because it clears the marks of finished tables, making their items
    // eligible for the next batch. The send leaves cycleComplete alone, so notifyTables() can
    // still use it.
    rotate();
    sendNextBatch();
    notifyTables();
}

void CAnimationManager::sendNextBatch()
{
    if (batchPending_ || !current_) return;
    CAnimationTable* t = current_;
    CAnimationTable* found = nullptr;
    do {
        if (t->active) {
            found = t;
            break;
        }
        t = t->next_;
    } while (t != current_);
    if (!found) return;
    current_ = found;
    batchCount_ = 0;
    abandonBatch_ = 0;
    t = current_;
    // Spare room goes to unread items of the following tables, whatever their active flag. With
    // room for 20, a current table of 25 items and a next one of 10, the first batch takes 20
    // items, the second the remaining 5 and the other table's 10.
    do {
        for (CAnimationItem* i = t->first_; i && batchCount_ < batchSize_; i = t->nextItem(i)) {
            if (i->read) continue;
            batchReferences_[batchCount_] = &i->reference;
            batchItems_[batchCount_] = i;
            ++batchCount_;
        }
        t = t->next_;
    } while (t != current_ && batchCount_ < batchSize_);
    if (batchCount_ == 0) return;
    vqStatus s = plc_->SendAsyncReadReferenceList(batchReferences_, static_cast<unsigned>(batchCount_));
    if (s) {
        batchPending_ = 1;
        ++batchesSent_;
        return;
    }
    batchCount_ = 0;
    batchSize_ = 0;
}

// Ends the cycle of each fully read table and moves current_ to the first unfinished one. If A is
// finished and B half read, A's items are due again but B is served first, so a short table cannot
// hold up a long one.
void CAnimationManager::rotate()
{
    if (!current_) return;
    CAnimationTable* t = current_;
    CAnimationTable* newCurrent = nullptr;
    do {
        // An empty table never completes a cycle.
        bool all = t->first_ != nullptr;
        for (CAnimationItem* i = t->first_; i && all; i = t->nextItem(i))
            if (!i->read) all = false;
        t->cycleComplete = all ? 1 : 0;
        if (all) {
            for (CAnimationItem* i = t->first_; i; i = t->nextItem(i)) i->read = 0;
        } else if (!newCurrent) {
            newCurrent = t;
        }
        t = t->next_;
    } while (t != current_);
    // Past the leading run of completed tables only; with every table complete it stays.
    if (newCurrent) current_ = newCurrent;
}

void CAnimationManager::notifyTables()
{
    if (!current_) return;
    CAnimationTable* t = current_;
    do {
        if (t->cycleComplete) {
            // Stays set through later, half-read cycles until start() clears it.
            t->valuesValid = 1;
            if (changed_) *changed_ = 1;
        }
        t = t->next_;
    } while (t != current_);
}
