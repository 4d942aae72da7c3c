// What the actions of setupsteps share: property reads, messages and the installation's
// paths.
#ifndef SETUPSTEPS_SETUP_INTERNAL_H
#define SETUPSTEPS_SETUP_INTERNAL_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace setup {

// Property buffers: 255 characters and the NUL.
constexpr uint32_t property_size = 256;
constexpr uint32_t failed_step = 1603;

// Reads property `name` of the installation into value: the installer's result.
uint32_t read_property(uint32_t install, const char *name, std::string &value,
                       uint32_t size = property_size);

// The text the installer's property errors 6, 87 and 234 are shown with, or null.
const char *property_error_text(uint32_t error);

// A "Setup Error" box with the error icon, and an information box with its caption.
void show_error(const char *text);
void show_notice(const char *caption, const char *text);

// The installation directory `dir` (absolute, with or without its closing '/') joined
// with the relative path `rel`; empty when dir is not absolute.
std::string under(std::string_view dir, std::string_view rel);

constexpr const char *not_absolute_text = "The installation directory is not an absolute path";

// The files an installation leaves behind, relative to its location, in the order they go.
std::span<const char *const> leftover_files();

} // namespace setup

#endif
