// Screenshots of the X server's whole screen (imagemagick's import) and what one holds: its
// size and how many colours it has.
#ifndef PLATFORM_UI_TESTS_UI_SCREENSHOT_H
#define PLATFORM_UI_TESTS_UI_SCREENSHOT_H

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ui_test {

// The screen of $DISPLAY written to path (a .png); false when import failed.
inline bool take_screenshot(const std::string &path)
{
    const std::string cmd = "import -window root '" + path + "' 2>/dev/null";
    return std::system(cmd.c_str()) == 0;
}

// With KIT_UI_KEEP_SHOTS naming a folder, a copy of the screenshot there as name.png, for a
// person to look at.
inline void keep_screenshot(const std::string &path, const std::string &name)
{
    const char *keep = std::getenv("KIT_UI_KEEP_SHOTS");
    if (keep == nullptr || *keep == '\0')
        return;
    std::string file;
    for (char c : name)
        file += (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ? c : '_';
    const std::string cmd = "cp '" + path + "' '" + keep + "/" + file + ".png'";
    if (std::system(cmd.c_str()) != 0)
        std::fprintf(stderr, "no copy of %s in %s\n", path.c_str(), keep);
}

struct screenshot_facts {
    int width = 0;
    int height = 0;
    long colours = 0;
};

// The size and the number of colours of an image; all 0 when it cannot be read.
inline screenshot_facts read_screenshot(const std::string &path)
{
    screenshot_facts f;
    const std::string cmd = "identify -format '%w %h %k' '" + path + "' 2>/dev/null";
    if (std::FILE *p = ::popen(cmd.c_str(), "r"); p != nullptr) {
        if (std::fscanf(p, "%d %d %ld", &f.width, &f.height, &f.colours) != 3)
            f = screenshot_facts{};
        ::pclose(p);
    }
    return f;
}

} // namespace ui_test

#endif
