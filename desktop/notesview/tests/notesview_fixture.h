// The viewer in the test process on the scripted face: a scratch registry whose per-user
// VELMORTADIR names a scratch installation, note files written into its release directory,
// and the program started and played by a script.
#ifndef NOTESVIEW_TESTS_NOTESVIEW_FIXTURE_H
#define NOTESVIEW_TESTS_NOTESVIEW_FIXTURE_H

#include "notesview_app.h"

#include "cfgreg.h"
#include "env_guard.h"
#include "platform/registry.h"
#include "platform/ui.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace notesview_test {

namespace fs = std::filesystem;

// The views' numbers as script targets.
inline const std::string tree = std::to_string(notesview::tree_pane);
inline const std::string text = std::to_string(notesview::text_pane);

class Notesview : public ::testing::Test {
protected:
    void SetUp() override
    {
        env.set(PLAT_REGISTRY_DIR_ENV, (scratch.path() / "registry").string());
        env.unset("VELMKIT_UI_FACE");
        install = scratch.path() / "kit";
        release = install / "release/en_us/04e4";
        fs::create_directories(release);
        store_installation(install.string());
    }
    void TearDown() override { plat_ui_driver_end(); }

    static void store_installation(const std::string &dir)
    {
        ASSERT_EQ(VelmRegSetEnv(PLAT_HKEY_CURRENT_USER, ("VELMORTADIR=" + dir).c_str(), 1), 0);
    }

    // A note of `count` numbered lines in the release directory.
    fs::path note(const std::string &name, int count, const std::string &prefix = "line ") const
    {
        std::string body;
        for (int i = 1; i <= count; ++i)
            body += prefix + std::to_string(i) + "\n";
        return scratch.write((release / name).lexically_relative(scratch.path()).string(), body);
    }

    // The release directory's ".txt" names as the search meets them.
    std::vector<std::string> search_order() const
    {
        std::vector<std::string> out;
        for (const auto &e : fs::directory_iterator(release))
            out.push_back(e.path().filename().string());
        return out;
    }

    // Installs the script and starts the program (its frame, the tree's first update and a
    // file named); 0, or the exit status.
    int begin(const std::string &script, const std::string &file = "")
    {
        plat_ui_driver_end();
        EXPECT_EQ(plat_ui_driver_begin(script.c_str()), 1) << plat_ui_driver_failure();
        std::string program = "notesview";
        char *argv[] = {program.data(), const_cast<char *>(file.c_str()), nullptr};
        return notesview::start(file.empty() ? 1 : 2, argv);
    }
    // The rest of the script through the message loop; the loop's result.
    static int32_t finish() { return plat_ui_message_loop(); }
    // The whole run; the exit status.
    int play(const std::string &script, const std::string &file = "")
    {
        if (const int rc = begin(script, file); rc != 0)
            return rc;
        return finish() < 0 ? 3 : 0;
    }

    // The tree's items now.
    static std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        const plat_hwnd t = notesview::the_app().tree.hwnd;
        for (int32_t i = 0; i < plat_ui_item_count(t); ++i) {
            char buf[256];
            plat_ui_item_text(t, i, buf, sizeof buf);
            out.emplace_back(buf);
        }
        return out;
    }
    static std::string caption()
    {
        char buf[256];
        plat_ui_get_text(notesview::the_app().frame.hwnd, buf, sizeof buf);
        return buf;
    }
    static std::string transcript() { return plat_ui_driver_transcript(); }
    static std::string failure() { return plat_ui_driver_failure(); }

    kit_test::env_guard env;
    kit_test::scratch_dir scratch{"notesview"};
    fs::path install, release;
};

// The last script step of every run: File, Exit.
inline const std::string leave = "menu " + std::to_string(notesview::app_exit) + "\n";
inline const std::string print_to(const fs::path &pdf)
{
    return "menu " + std::to_string(notesview::file_print) + "\nfile " + pdf.string() + "\n";
}

} // namespace notesview_test

#endif
