#pragma once
// The scanner the instruction-list compiler owns: reads one upper-cased line and calls the
// compiler's building operations for keywords, labels, extensions, comments and Grafcet forms.

#include "common/vqString.h"
#include "model/program/vqILScanner.h"

class vqLineBuilder;

class vqLineScanner : public vqILScanner {
public:
    explicit vqLineScanner(vqLineBuilder* owner);

    void setInput(const vqString& text);
    // Keyword lookup: runs the keyword's building operation and returns its token, or
    // SYMBOL when the word is not a keyword.
    int lookupKeyword(const char* word);

    int getc() override;
    void error(const char* format, ...) override;

    struct Keyword {
        const char* word;
        int token;
        unsigned long code;
    };
    static const Keyword* keywords();
    static int keywordCount();

protected:
    int action(int rule) override;

private:
    vqLineBuilder* owner;
    vqString input;
    int position = 0;
};
