// Handles of xBase tables, of which a list keeps at most a fixed number physically open:
// using a handle whose table the list closed reopens it (closing the least recently used
// one first) with its selected tag and record, so handles look permanently open.
#pragma once

#include <memory>
#include <string>

#include "platform/xbase/xbase.h"

class vqTableList;

class vqTableHandle {
public:
    explicit vqTableHandle(vqTableList& list);
    ~vqTableHandle();
    vqTableHandle(const vqTableHandle&) = delete;
    vqTableHandle& operator=(const vqTableHandle&) = delete;

    // 0 on success, 1 on failure (the handle is then closed, its name empty).
    int create(const char* name, const FIELD4INFO* fields, const TAG4INFO* tags);
    int open(const char* name);
    // Closes the table if open and forgets the name; the library's close result.
    int close();
    // The open table, reopened when the list had closed it; null when that reopen failed.
    DATA4St* use();
    // A copy of the table that use() gives (a closed one when there is none).
    operator DATA4St();

    int isOpen() const { return open_; }
    const std::string& name() const { return name_; }

private:
    friend class vqTableList;

    void initOpen(const char* name);
    DATA4St* openTable();
    int closeTable();
    void insertHead();
    void removeItem();

    vqTableList& list_;
    std::string name_;  // any length: a path is never cut
    std::unique_ptr<DATA4St> table_;
    CODE4St context_;
    bool tagSaved_ = false;
    TAG4St savedTag_;
    long savedRecNo_ = 0;
    long savedRecCount_ = 0;
    int open_ = 0;
    vqTableHandle* next_ = nullptr;  // towards the tail (less recently used)
    vqTableHandle* prev_ = nullptr;  // towards the head
};

class vqTableList {
public:
    // The list must outlive the handles that use it; the context is kept by reference.
    vqTableList(CODE4St& context, int maximum);
    // Closes the tables still open, so a handle destroyed afterwards touches nothing.
    ~vqTableList();
    vqTableList(const vqTableList&) = delete;
    vqTableList& operator=(const vqTableList&) = delete;

    int count() const { return count_; }

private:
    friend class vqTableHandle;

    int makeRoom();

    CODE4St& context_;
    vqTableHandle* head_ = nullptr;  // most recently used
    vqTableHandle* tail_ = nullptr;  // least recently used
    int count_ = 0;
    int maximum_;
};
