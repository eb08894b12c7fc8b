#pragma once

// The application name's rule as a table of cases, shared by every front end's test of it:
// each toolkit spells the rule over its own string type, and all of them must agree.

#include <string_view>

namespace name_rule {

struct Case {
    const char* label;
    std::u16string_view path;
    std::u16string_view name;
};

// The first character stays as the file name has it; only the ones after it are lowered.
inline constexpr Case kCases[] = {
    {"bare name", u"threadtest", u"threadtest"},
    {"program file", u"threadtest.exe", u"threadtest"},
    {"unix path, dots", u"/usr/bin/THREAD.TEST.exe", u"Thread"},
    {"version in the name", u"MYPROG.v2.exe", u"Myprog"},
    {"windows path", uR"(C:\Program Files\Thread Test\ThreadTest.exe)", u"Threadtest"},
    {"mixed separators", uR"(C:/tools\sub/ThreadTest.EXE)", u"Threadtest"},
    {"dot in a directory only", u"/opt/thread.d/./TOOL", u"Tool"},
    {"relative", u"./threadtest", u"threadtest"},
    {"one letter", u"x", u"x"},
    {"space kept", u"Thread Test.exe", u"Thread test"},
    {"digit first", u"1ST.exe", u"1st"},
    {"empty", u"", u""},
    {"directory only", u"/usr/bin/", u""},
    {"leading dot", u".threadtest", u""},
    {"leading dot after directory", u"/home/me/.hidden.exe", u""},
    {"cyrillic", u"ПРИМЕР.EXE", u"Пример"},
    {"accented first kept lower", u"éCOLE.exe", u"école"},
    {"digraph first kept lower", u"ǆEMAL", u"ǆemal"},
    {"sharp s", u"ßTEST", u"ßtest"},
    {"georgian", u"თესტი.exe", u"თესტი"},
    // Outside the basic plane, in UTF-16 surrogate pairs: the first stays whole.
    {"deseret upper first", u"\U00010400\U00010400\U00010400", u"\U00010400\U00010428\U00010428"},
    {"deseret lower first", u"\U00010428\U00010400", u"\U00010428\U00010428"},
    {"uncased first", u"\U0001D400BC", u"\U0001D400bc"},
};

}  // namespace name_rule
