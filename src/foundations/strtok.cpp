#include "foundations/strtok.h"

#include <cstring>

namespace {

// An empty (or missing) whole-string delimiter matches nowhere: matching it would not advance
// the scan, and the skipping of leading delimiters would never end.
bool StartsWith(const char* text, const char* delim) {
    if (delim == nullptr || *delim == '\0') return false;
    // Stops at the text's terminating zero, which never equals a delimiter character.
    for (; *delim != '\0'; ++text, ++delim) {
        if (*text != *delim) return false;
    }
    return true;
}

char* FindString(char* text, const char* delim) {
    if (delim == nullptr || *delim == '\0') return nullptr;
    return std::strstr(text, delim);
}

// The terminating zero is never a member of the set.
bool InSet(char c, const char* set) {
    return c != '\0' && set != nullptr && std::strchr(set, c) != nullptr;
}

char* SkipSet(char* p, const char* set) {
    while (InSet(*p, set)) ++p;
    return p;
}

char* SkipNonSet(char* p, const char* set) {
    while (*p != '\0' && !InSet(*p, set)) ++p;
    return p;
}

}  // namespace

CStrTok::~CStrTok() = default;

char* CStrTok::GetFirst(char* buffer, const char* delim) {
    Break();
    m_pNext = buffer;
    return GetNext(delim);
}

char* CStrTok::GetNext(const char* delim) {
    if (m_pNext == nullptr) return nullptr;
    if (m_chSaved != '\0') *m_pNext = m_chSaved;
    char* token = m_pNext;
    const std::size_t delimLength = delim != nullptr ? std::strlen(delim) : 0;

    if (m_bDelimsAsTokens) {
        if (m_bDelimIsString) {
            if (StartsWith(m_pNext, delim)) {
                m_pNext += delimLength;
            } else {
                m_pNext = FindString(m_pNext, delim);
            }
        } else if (InSet(*m_pNext, delim)) {
            ++m_pNext;
        } else {
            m_pNext = SkipNonSet(m_pNext, delim);
        }
    } else if (m_bDelimIsString) {
        while (StartsWith(token, delim)) {
            token += delimLength;
            if (m_bEmptyTokens) break;
        }
        m_pNext = FindString(token, delim);
    } else {
        if (!m_bEmptyTokens) {
            token = SkipSet(token, delim);
        } else if (InSet(*token, delim) && m_chSaved != '\0') {
            ++token;  // the earlier token ended at this delimiter
        }
        m_pNext = SkipNonSet(token, delim);
    }

    if (m_pNext != nullptr && *m_pNext != '\0') {
        m_chSaved = *m_pNext;
        *m_pNext = '\0';
    } else {
        m_chSaved = '\0';
        m_pNext = nullptr;
    }
    return (*token != '\0' || m_bEmptyTokens) ? token : nullptr;
}

void CStrTok::SetString(char* buffer) {
    if (m_chSaved != '\0' && m_pNext != nullptr) *m_pNext = m_chSaved;
    m_chSaved = '\0';
    m_pNext = buffer;
}
