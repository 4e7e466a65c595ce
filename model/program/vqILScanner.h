#pragma once
// Scanner of the instruction-list language: cuts its input into tokens by longest match
// (the earlier rule first on equal length) and runs each rule's action. Input comes from
// getc, which a derived scanner overrides; the base reads the standard input.

#include <cstdio>
#include <memory>

#include "model/program/vqILTokens.h"

class vqILScanner {
public:
    explicit vqILScanner(int tokenBufferSize);
    virtual ~vqILScanner();
    vqILScanner(const vqILScanner&) = delete;
    vqILScanner& operator=(const vqILScanner&) = delete;

    void reset();
    // Next token code; 0 at the end of the input.
    int lex();

    virtual int getc();
    virtual int wrap();
    virtual void error(const char* format, ...);
    virtual void output(int c);
    virtual void fatal(const char* message);
    virtual void echo();

    // The value record of the last token that carried one.
    const vqIL::Value& value() const { return shared; }
    const char* tokenText() const { return text.get(); }
    int tokenLength() const { return length; }
    int lineNumber() const { return line; }

    // Lexical rules, numbered as in the rule table; 0 for white space.
    enum Rule {
        R_WHITE = 0,
        R_LABEL = 1,
        R_SUBROUTINE,
        R_COMMENT_CLOSED,
        R_COMMENT_OPEN,
        R_IDENTIFIER,
        R_OBJECT_WORD,
        R_DOT_EXT,
        R_COLON_EXT,
        R_STEP,
        R_INITIAL_STEP,
        R_HASH,
        R_HASH_D,
        R_POST,
        R_BIT_STRING,
        R_HEX16,
        R_HASH_NUMBER,
        R_DECIMAL,
        R_COMMA,
        R_COLON,
        R_STAR,
        R_SLASH,
        R_LBRACKET,
        R_RBRACKET,
        R_LESS,
        R_GREATER,
        R_NOT_EQUAL,
        R_EQUAL,
        R_LESS_EQUAL,
        R_GREATER_EQUAL,
        R_LPAREN,
        R_RPAREN,
        R_PLUS,
        R_MINUS,
        R_ASSIGN,
        R_OTHER,
        R_COUNT
    };

protected:
    // The action of a matched rule on the token text; returns the token code. The base
    // returns the token classes without building anything.
    virtual int action(int rule);

    vqIL::Value shared;

private:
    int peek(int i);  // character i of the current match, reading ahead; -1 at the end
    int matchLength(int rule);

    int bufferSize;
    int ownsBuffers = 1;
    int buffered = 0;  // characters held in the text buffer (token and read-ahead)
    int startCondition = 0;
    int previous = '\n';
    int saved = 0;
    std::unique_ptr<char[]> text;
    std::FILE* in = stdin;
    std::FILE* out = stdout;
    int line = 1;
    int length = 0;
    bool atEnd = false;
};
