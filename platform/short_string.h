// Strings of a fixed capacity, stored with their length: assigning a longer value keeps
// the first capacity characters, so nothing ever grows past its declared size.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

template <int N>
struct ShortString {
    static_assert(N > 0 && N <= 65535);
    // One byte of length up to 255, two past it.
    using Length = std::conditional_t<(N <= 255), uint8_t, uint16_t>;
    Length len;
    char s[N];

    static constexpr int capacity = N;

    void assign(std::string_view v) {
        len = static_cast<Length>(v.size() < N ? v.size() : N);
        std::memcpy(s, v.data(), len);
    }
    ShortString& operator=(std::string_view v) {
        assign(v);
        return *this;
    }
    int length() const { return len; }
    bool empty() const { return len == 0; }
    std::string_view view() const { return std::string_view(s, len); }
    std::string str() const { return std::string(s, len); }
    // Characters are counted from 1, as the program's texts count them.
    char at(int i) const { return s[i - 1]; }
    void set(int i, char c) { s[i - 1] = c; }
    // Appends while there is room; a full string stays as it is.
    void push_back(char c) {
        if (len < N) s[len++] = c;
    }
    void push_front(char c) {
        if (len < N) {
            std::memmove(s + 1, s, len);
            s[0] = c;
            ++len;
        }
    }
    bool operator==(std::string_view v) const { return view() == v; }
};

}  // namespace platform
