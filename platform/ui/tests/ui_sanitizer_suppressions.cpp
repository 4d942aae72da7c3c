// The programs of these tests that show windows hold GTK: GTK, GLib and the libraries under
// them keep what they allocated until the process ends, and run threads of their own.  Only
// leaks whose allocation passes through those libraries, and races inside them, are kept out
// of the sanitizers' reports: our code's own faults are still reported.
extern "C" {

__attribute__((visibility("default"))) const char *__lsan_default_options() { return "print_suppressions=0"; }

__attribute__((visibility("default"))) const char *__lsan_default_suppressions()
{
    return "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgio-2.0.so\n"
           "leak:libgmodule-2.0.so\n"
           "leak:libfontconfig.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangocairo-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libharfbuzz.so\n"
           "leak:libfreetype.so\n"
           "leak:libcairo.so\n"
           "leak:libcairo-gobject.so\n"
           "leak:libpixman-1.so\n"
           "leak:libgdk_pixbuf-2.0.so\n"
           "leak:libX11.so\n"
           "leak:libXi.so\n"
           "leak:libatk-1.0.so\n"
           "leak:libatk-bridge-2.0.so\n"
           "leak:libatspi.so\n"
           "leak:libdbus-1.so\n"
           "leak:libepoxy.so\n";
}

__attribute__((visibility("default"))) const char *__tsan_default_suppressions()
{
    return "called_from_lib:libglib-2.0.so\n"
           "called_from_lib:libgio-2.0.so\n"
           "called_from_lib:libgobject-2.0.so\n"
           "called_from_lib:libgtk-3.so\n"
           "called_from_lib:libgdk-3.so\n"
           "called_from_lib:libfontconfig.so\n"
           "called_from_lib:libdconf.so\n"
           "race:libglib-2.0.so\n"
           "race:libgio-2.0.so\n"
           "race:libgobject-2.0.so\n"
           "race:libgtk-3.so\n"
           "race:libgdk-3.so\n"
           "race:libfontconfig.so\n"
           "race:libpango-1.0.so\n"
           "race:libcairo.so\n"
           "race:libdconf.so\n"
           "race:libdconfsettings.so\n"
           "called_from_lib:libdconfsettings.so\n"
           "mutex:libglib-2.0.so\n"
           "mutex:libgdk_pixbuf-2.0.so\n"
           "mutex:libgtk-3.so\n"
           "mutex:libgdk-3.so\n"
           "mutex:libfontconfig.so\n"
           "deadlock:libglib-2.0.so\n"
           "deadlock:libgtk-3.so\n"
           "deadlock:libfontconfig.so\n";
}

} // extern "C"
