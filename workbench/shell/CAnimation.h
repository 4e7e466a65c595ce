// The live-value engine: each animating window owns a CAnimationTable of
// references by name; the one CAnimationManager links the tables into a ring
// and, on each tick of any animating window, moves one batch of at most 20
// references through the PLC object's asynchronous list read. One batch is in
// flight at a time; the values land in the references themselves.
#pragma once

#include <cstdint>

#include "common/vqStatus.h"
#include "common/vqString.h"
#include "model/program/vqReference.h"
#include "plc/vqPlcIdentity.h"

class CAnimationManager;
class CAnimationTable;
class vqPLCObjectList;
class vqPlc;
class vqValue;

class CAnimationItem {
public:
    int userCount = 1;
    unsigned char read = 0;
    vqString name;
    vqReference reference;
    CAnimationTable* table = nullptr;
    CAnimationItem* next = nullptr;
    CAnimationItem* previous = nullptr;
};

class CAnimationTable {
public:
    explicit CAnimationTable(vqPLCObjectList* objects);
    ~CAnimationTable();
    CAnimationTable(const CAnimationTable&) = delete;
    CAnimationTable& operator=(const CAnimationTable&) = delete;

    vqStatus addReference(const char* name);
    // Success also for a name that is not in the table.
    vqStatus removeReference(const char* name);
    vqStatus readValue(const char* name, vqValue& value) const;
    void removeAll();
    void start();
    vqStatus stop();

    CAnimationItem* findItem(const char* name) const;
    CAnimationItem* firstItem() const { return first_; }
    // None after the last item.
    CAnimationItem* nextItem(const CAnimationItem* item) const;
    // None when the next table is the manager's current one again.
    CAnimationTable* nextTable() const;
    int itemCount() const;

    // Every item read since the last start.
    unsigned char valuesValid = 0;
    unsigned char active = 0;
    unsigned char cycleComplete = 0;

    // The completed form of an object name (%TM3 and %TM3.V name the same item).
    static vqString completeName(const char* name);

private:
    friend class CAnimationManager;
    void deleteItem(CAnimationItem* item);

    CAnimationItem* first_ = nullptr;
    vqPLCObjectList* objects_ = nullptr;
    CAnimationTable* next_ = nullptr;
    CAnimationTable* previous_ = nullptr;
};

class CAnimationManager {
public:
    static constexpr int kMaxBatch = 20;

    explicit CAnimationManager(vqPlc* plc);
    ~CAnimationManager();
    CAnimationManager(const CAnimationManager&) = delete;
    CAnimationManager& operator=(const CAnimationManager&) = delete;

    // The program's single manager, or none.
    static CAnimationManager* instance() { return instance_; }

    // One tick: polls the batch in flight once, or sends the next one.
    void step();
    void requestPlcState() { ++plcStateRequests_; }
    void releasePlcState()
    {
        if (plcStateRequests_ > 0) --plcStateRequests_;
    }
    const vqPlcState& plcState() const { return plcState_; }
    // The main frame's live-values-changed flag, set after each completed cycle.
    void setChangedFlag(std::int32_t* flag) { changed_ = flag; }
    void forgetChangedFlag(const std::int32_t* flag)
    {
        if (changed_ == flag) changed_ = nullptr;
    }

    CAnimationTable* current() const { return current_; }
    int batchCount() const { return batchCount_; }
    bool batchPending() const { return batchPending_ != 0; }
    int batchSize() const { return batchSize_; }
    unsigned plcStateRequests() const { return plcStateRequests_; }
    // Batches sent since construction.
    unsigned batchesSent() const { return batchesSent_; }

private:
    friend class CAnimationTable;
    void link(CAnimationTable* table);
    void unlink(CAnimationTable* table);
    void sendNextBatch();
    void rotate();
    void notifyTables();

    static CAnimationManager* instance_;
    vqPlc* plc_;
    unsigned char batchPending_ = 0;
    vqReference** batchReferences_;
    CAnimationItem** batchItems_;
    int batchCount_ = 0;
    CAnimationTable* current_ = nullptr;
    vqPlcState plcState_;
    unsigned plcStateRequests_ = 0;
    int batchSize_ = 0;
    unsigned char abandonBatch_ = 0;
    std::int32_t* changed_ = nullptr;
    unsigned batchesSent_ = 0;
};
