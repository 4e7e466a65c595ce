#pragma once
// LALR(1) parser of one instruction-list line. At each reduction it calls the building
// operations of its owning compiler; a syntax error is recovered by dropping the line read so
// far and reporting it once through the compiler.

#include <cstdint>
#include <memory>

#include "model/program/vqILTokens.h"

class vqILScanner;
class vqLineBuilder;

class vqILParser {
public:
    explicit vqILParser(int depth, vqLineBuilder* owner = nullptr);
    ~vqILParser();
    vqILParser(const vqILParser&) = delete;
    vqILParser& operator=(const vqILParser&) = delete;

    // 0 when the line was accepted (also after recovery), 1 when the parse was abandoned.
    int parse(vqILScanner* scanner);

    void setReinitialise() { reinit = 1; }
    int syntaxErrors() const { return errorCount; }

    // The grammar's tables, built once per process; exposed so that tests can check them.
    struct Tables;
    static const Tables& tables();
    static int stateCount();
    static int conflictCount();

private:
    bool push(int state, const vqIL::Value& value);
    void reduceAction(int rule, vqIL::Value& result);

    int ownsStacks = 1;
    int depth;
    int reinit = 1;
    int16_t state = 0;
    std::unique_ptr<int16_t[]> stateStack;
    std::unique_ptr<vqIL::Value[]> valueStack;
    int sp = 0;  // index of the top entry of both stacks
    vqIL::Value current;
    vqIL::Value result;
    int lookahead = -1;
    int recovery = 0;
    int errorCount = 0;
    vqILScanner* scanner = nullptr;
    vqLineBuilder* owner;
};
