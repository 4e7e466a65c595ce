/*
 * Keeps many table handles usable while limiting how many tables are open, by closing the least
 * recently used one and reopening it on demand. Open handles form a doubly linked list with the
 * latest used at the head, and count_ must match its length. closeTable() saves the position and
 * keeps the name, from which use() reopens; close() forgets the name, which ends that.
 */
#include "common/vqTableList.h"

namespace {
constexpr int kLibraryVersion = 6300;
}

vqTableList::vqTableList(CODE4St& context, int maximum) : context_(context), maximum_(maximum < 1 ? 1 : maximum)
{
    // The program reports failed opens and missing tags itself.
    context_.reportOpenErrors = 0;
    context_.reportTagErrors = 0;
}

vqTableList::~vqTableList()
{
    while (tail_) tail_->closeTable();
}

// Must run before an open, as it frees one place only when the maximum is reached.
int vqTableList::makeRoom()
{
    if (count_ >= maximum_ && tail_) return tail_->closeTable();
    return 0;
}

vqTableHandle::vqTableHandle(vqTableList& list) : list_(list) {}

vqTableHandle::~vqTableHandle() { close(); }

int vqTableHandle::open(const char* name)
{
    close();
    list_.makeRoom();
    xbInit(context_, nullptr, kLibraryVersion);
    if (!name) return 1;
    table_ = xbOpen(context_, name);
    if (!table_) return 1;
    initOpen(name);
    return 0;
}

int vqTableHandle::create(const char* name, const FIELD4INFO* fields, const TAG4INFO* tags)
{
    close();
    list_.makeRoom();
    xbInit(context_, nullptr, kLibraryVersion);
    context_.safety = 0;  // a leftover work file of the same name is replaced
    if (!name) return 1;
    table_ = xbCreate(context_, name, fields, tags);
    if (!table_) return 1;
    initOpen(name);
    return 0;
}

// Called only once table_ is set; the tag saved from an earlier table must not reach this one.
void vqTableHandle::initOpen(const char* name)
{
    name_ = name;
    tagSaved_ = false;
    open_ = 1;
    ++list_.count_;
    insertHead();
}

int vqTableHandle::close()
{
    int rc = 0;
    if (open_) {
        removeItem();
        rc = xbClose(table_.get());
        table_.reset();
        open_ = 0;
        --list_.count_;
    }
    name_.clear();
    return rc;
}

// Tag and record are read first, since they are gone once the table is closed.
int vqTableHandle::closeTable()
{
    DATA4St* t = table_.get();
    TAG4St tag = xbTagSelected(t);
    tagSaved_ = static_cast<bool>(tag);
    savedTag_ = tag;
    savedRecNo_ = xbRecNo(t);
    savedRecCount_ = xbRecCount(t);
    int rc = xbClose(t);
    table_.reset();
    open_ = 0;
    --list_.count_;
    removeItem();
    return rc;
}

// The pointer is valid only until this table is closed, which opening or using another handle may
// cause, so fetch it anew each time.
DATA4St* vqTableHandle::use()
{
    if (!open_) {
        if (name_.empty()) return nullptr;  // closed by its user: nothing to reopen, so nothing to close for it
        list_.makeRoom();
        return openTable();
    }
    if (list_.head_ != this) {
        removeItem();
        insertHead();
    }
    return table_.get();
}

vqTableHandle::operator DATA4St()
{
    DATA4St* t = use();
    return t ? *t : DATA4St{};
}

DATA4St* vqTableHandle::openTable()
{
    // The context keeps its settings from the first open; only the table comes back.
    table_ = xbOpen(context_, name_.c_str());
    // Name and saved position survive a failure, so the next use() tries again.
    if (!table_) return nullptr;
    DATA4St* t = table_.get();
    if (tagSaved_) xbTagSelect(t, savedTag_);
    // With 10 records saved, 0 prepares an append, 11 goes to the end and 7 returns to record 7.
    if (savedRecNo_ == 0) xbAppendStart(t, 0);  // an append was being prepared
    else if (savedRecNo_ > savedRecCount_) xbGoEof(t);
    else if (savedRecNo_ >= 1) xbGo(t, savedRecNo_);
    open_ = 1;
    ++list_.count_;
    insertHead();
    return t;
}

void vqTableHandle::insertHead()
{
    prev_ = nullptr;
    next_ = list_.head_;
    if (list_.head_) list_.head_->prev_ = this;
    list_.head_ = this;
    if (!list_.tail_) list_.tail_ = this;
}

// The comparisons with head_ and tail_ make this harmless for a handle that is not linked.
void vqTableHandle::removeItem()
{
    if (prev_) prev_->next_ = next_;
    else if (list_.head_ == this) list_.head_ = next_;
    if (next_) next_->prev_ = prev_;
    else if (list_.tail_ == this) list_.tail_ = prev_;
    prev_ = next_ = nullptr;
}
