#pragma once
// In-place tokenizer: splits a writable, zero-terminated buffer without copying. Each call ends
// the next token by writing a zero byte into the caller's buffer (the character it replaced is
// put back by the next call, by SetString/Break, or by GetFirst on another buffer).
//
// The buffer must stay valid and writable while tokens are taken from it. The destructor does
// not restore the buffer: a user that leaves a scan unfinished and still needs the buffer intact,
// or is about to free it, calls Break() first.
class CStrTok {
public:
    CStrTok() = default;
    virtual ~CStrTok();

    // Starts a scan of `buffer` (after putting back any character of an earlier scan) and
    // returns its first token, or null.
    char* GetFirst(char* buffer, const char* delim);
    // The next token, or null when there is none (without m_bEmptyTokens, also in place of an
    // empty token, which only occurs at the end).
    char* GetNext(const char* delim);
    // Puts back the overwritten character, then scans `buffer` next (null ends the scan).
    void SetString(char* buffer);
    void Break() { SetString(nullptr); }

    bool m_bDelimsAsTokens = false;  // a delimiter is returned as a token of its own
    bool m_bEmptyTokens = false;     // the piece between adjacent delimiters is a token
    bool m_bDelimIsString = false;   // `delim` is one whole string, not a set of characters

private:
    char* m_pNext = nullptr;  // where the next scan starts; null when exhausted
    char m_chSaved = 0;       // the character overwritten at m_pNext; 0 when none
};
