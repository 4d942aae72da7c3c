// The registry store: hives as text files (format in registry_text.cpp), read whole on every
// call and replaced whole, under an exclusive lock, on every write.  The text of a hive that
// has stood unchanged for a while is kept per process and used again while the file is
// still the same one, unchanged, so that a read costs one status call instead of an open,
// the folder checks and the reads.
#include "platform/registry.h"

#include "platform/fault.h"
#include "platform/file_checks.h"
#include "file_trust.h"
#include "platform/names.h"

#include "platform/process_info.h"
#include "registry_tree.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <new>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

struct plat_hkey_s {
    int root;          // ROOT_USER or ROOT_MACHINE
    std::string path;  // from the root, segments joined by '\'
};

namespace {

using namespace reg_tree;

constexpr int ROOT_USER = 1;
constexpr int ROOT_MACHINE = 2;

std::atomic<void (*)(const char *)> g_commit_hook{nullptr};

// ---- files -------------------------------------------------------------------------------

int32_t errno_code(int e)
{
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return PLAT_ERROR_FILE_NOT_FOUND;
    case ENOMEM:
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
        return PLAT_ERROR_ACCESS_DENIED;
    default:
        return PLAT_ERROR_REGISTRY_IO_FAILED;
    }
}

std::string dir_of(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}

// The directory that holds a root's hive; empty when it cannot be found.
std::string hive_dir(int root)
{
    const char *over = std::getenv(PLAT_REGISTRY_DIR_ENV);
    if (over != nullptr && over[0] != '\0')
        return over;
    char buf[PATH_MAX];
    if (root == ROOT_USER) {
        uint32_t n = plat_user_config_dir(buf, sizeof buf);
        if (n == 0 || n >= sizeof buf)
            return {};
        return std::string(buf) + "/velmkit";
    }
    uint32_t n = plat_module_path_of(reinterpret_cast<const void *>(&hive_dir), buf, sizeof buf);
    if (n == 0 || n >= sizeof buf)
        return {};
    // <installation>/bin/program or <installation>/lib/library: the installation's etc/.
    return dir_of(dir_of(buf)) + "/etc";
}

std::string hive_path(int root)
{
    std::string dir = hive_dir(root);
    if (dir.empty())
        return {};
    return dir + "/" + (root == ROOT_USER ? PLAT_REGISTRY_USER_FILE : PLAT_REGISTRY_MACHINE_FILE);
}

mode_t hive_mode(int root) { return root == ROOT_USER ? 0600 : 0644; }

// Makes the hive's directory (and missing parents) when it does not exist.
int32_t ensure_dir(const std::string &dir, int root)
{
    struct stat st {};
    if (stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : PLAT_ERROR_ACCESS_DENIED;
    std::string parent = dir_of(dir);
    if (parent != dir && parent != "/" && parent != ".") {
        int32_t rc = ensure_dir(parent, root);
        if (rc != 0)
            return rc;
    }
    // The user's directories and a relocated hive directory are the user's alone.
    const char *over = std::getenv(PLAT_REGISTRY_DIR_ENV);
    bool private_dir = root == ROOT_USER || (over != nullptr && over[0] != '\0');
    if (mkdir(dir.c_str(), private_dir ? 0700 : 0755) != 0 && errno != EEXIST)
        return errno_code(errno);
    return 0;
}

// ---- the kept hive texts --------------------------------------------------------------

// What tells one state of a hive file from another: the file itself (a write renames a new
// file over it), its owner and mode (which its trust depends on), its size and both times.
struct hive_identity {
    dev_t dev = 0;
    ino_t ino = 0;
    mode_t mode = 0;
    uid_t uid = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static hive_identity of(const struct stat &st)
    {
        return {st.st_dev, st.st_ino, st.st_mode, st.st_uid, st.st_size, st.st_mtim, st.st_ctim};
    }
    bool operator==(const hive_identity &o) const
    {
        return dev == o.dev && ino == o.ino && mode == o.mode && uid == o.uid && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

// File times come from a clock that moves in steps: a file changed within a step of being
// read could change again and keep the same times (and, with a file number used again, the
// same identity).  Only a file whose last change is a second or more back is kept.
int64_t nanos(const timespec &t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

bool hive_settled(const struct stat &st)
{
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0)
        return false;
    const int64_t last = std::max(nanos(st.st_ctim), nanos(st.st_mtim));
    return nanos(now) - last >= 1000000000;
}

struct kept_hive {
    std::string path;   // empty: nothing kept
    hive_identity id;
    std::string text;
    std::string full;   // the machine's hive: its resolved path, whose folders are checked
    uid_t euid = 0;     // the user the file's owner was checked against
};

std::mutex g_kept_mu;
kept_hive g_kept[2];   // by root: user, machine

kept_hive &kept_of(int root) { return g_kept[root == ROOT_USER ? 0 : 1]; }

// The kept text of the hive when the file at path is still the one it was read from.
bool hive_kept_text(int root, const std::string &path, std::string &text)
{
    {
        std::lock_guard<std::mutex> lock(g_kept_mu);
        if (kept_of(root).path.empty())
            return false;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::lock_guard<std::mutex> lock(g_kept_mu);
    const kept_hive &k = kept_of(root);
    if (k.path.empty() || k.path != path || !(k.id == hive_identity::of(st)))
        return false;
    // The file is the one checked; its folders are checked again, as a read of it would.
    if (root == ROOT_MACHINE && (k.euid != geteuid() || !plat_folders_owner_only(k.full.c_str(), k.euid)))
        return false;
    text = k.text;
    return true;
}

// Empties the kept text in place first: the user's hive holds logins.
void hive_wipe(kept_hive &k)
{
    k.path.clear();
    std::fill(k.text.begin(), k.text.end(), '\0');
    k.text.clear();
}

void hive_keep_text(int root, const std::string &path, const struct stat &st, const std::string &text)
{
    std::lock_guard<std::mutex> lock(g_kept_mu);
    kept_hive &k = kept_of(root);
    hive_wipe(k);
    if (!hive_settled(st))
        return;
    if (root == ROOT_MACHINE) {
        char full[PATH_MAX];
        const uint32_t n = plat_full_path(path.c_str(), full, sizeof full);
        if (n == 0 || n >= sizeof full)
            return;
        k.full = full;
        k.euid = geteuid();
    }
    k.path = path;
    k.id = hive_identity::of(st);
    k.text = text;
}

void hive_forget_text(int root)
{
    std::lock_guard<std::mutex> lock(g_kept_mu);
    hive_wipe(kept_of(root));
}

// Reads and parses a hive; an absent file is an empty hive.
int32_t load_hive(int root, reg_key &tree)
{
    std::string path = hive_path(root);
    if (path.empty())
        return PLAT_ERROR_FILE_NOT_FOUND;
    if (std::string text; hive_kept_text(root, path, text))
        return text.empty() || parse(text, tree) ? 0 : PLAT_ERROR_BADDB;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? 0 : errno_code(errno);
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return PLAT_ERROR_ACCESS_DENIED;
    }
    // The machine's hive names the servers, and so where a password goes: it is read only
    // when no other user may write it or put another in its place.
    if (root == ROOT_MACHINE && plat_fd_owner_writes_only(fd, path.c_str()) == 0) {
        close(fd);
        return PLAT_ERROR_ACCESS_DENIED;
    }
    if (static_cast<size_t>(st.st_size) > max_hive_bytes) {
        close(fd);
        return PLAT_ERROR_BADDB;
    }
    std::string text;
    char chunk[8192];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int e = errno;
            close(fd);
            return errno_code(e);
        }
        if (n == 0)
            break;
        text.append(chunk, static_cast<size_t>(n));
        if (text.size() > max_hive_bytes) {
            close(fd);
            return PLAT_ERROR_BADDB;
        }
    }
    close(fd);
    hive_keep_text(root, path, st, text);
    if (text.empty())
        return 0;
    return parse(text, tree) ? 0 : PLAT_ERROR_BADDB;
}

bool write_all(int fd, const std::string &s)
{
    size_t done = 0;
    while (done < s.size()) {
        ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Writes the tree to the temporary file and renames it over the hive.
int32_t commit_hive(int root, const std::string &path, const reg_key &tree)
{
    std::string text = serialize(tree);
    std::string temp = path + ".tmp";
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, hive_mode(root));
    if (fd < 0)
        return errno_code(errno);
    bool ok = fchmod(fd, hive_mode(root)) == 0 && write_all(fd, text) && fsync(fd) == 0;
    int e = ok ? 0 : errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        e = errno;
    }
    if (!ok) {
        unlink(temp.c_str());
        return errno_code(e);
    }
    hive_forget_text(root);
    if (auto hook = g_commit_hook.load())
        hook(path.c_str());
    if (rename(temp.c_str(), path.c_str()) != 0) {
        e = errno;
        unlink(temp.c_str());
        return errno_code(e);
    }
    int dfd = open(dir_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        fsync(dfd);
        close(dfd);
    }
    return 0;
}

// Runs `change` on the current hive under the hive's exclusive lock and writes the result
// when it reports 0.  `change` returns a Win32 code.
template <typename F> int32_t mutate_hive(int root, F change)
{
    std::string path = hive_path(root);
    if (path.empty())
        return PLAT_ERROR_FILE_NOT_FOUND;
    if (int32_t rc = ensure_dir(dir_of(path), root); rc != 0)
        return rc;
    std::string lock = path + ".lock";
    int lfd = open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, hive_mode(root));
    if (lfd < 0)
        return errno_code(errno);
    while (flock(lfd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int e = errno;
            close(lfd);
            return errno_code(e);
        }
    }
    reg_key tree;
    int32_t rc = load_hive(root, tree);
    if (rc == 0)
        rc = change(tree);
    if (rc == 0)
        rc = commit_hive(root, path, tree);
    flock(lfd, LOCK_UN);
    close(lfd);
    return rc;
}

// ---- handles -----------------------------------------------------------------------------

bool is_root(plat_hkey k) { return k == PLAT_HKEY_CURRENT_USER || k == PLAT_HKEY_LOCAL_MACHINE; }

// The root and path a handle names; false for a null handle.
bool resolve(plat_hkey k, int &root, std::string &path)
{
    if (k == PLAT_HKEY_CURRENT_USER) {
        root = ROOT_USER;
        path.clear();
        return true;
    }
    if (k == PLAT_HKEY_LOCAL_MACHINE) {
        root = ROOT_MACHINE;
        path.clear();
        return true;
    }
    if (k == nullptr)
        return false;
    root = k->root;
    path = k->path;
    return true;
}

// The path of `subkey` below the handle's key; 87 for a malformed subkey.
int32_t sub_path(plat_hkey parent, const char *subkey, int &root, std::vector<std::string> &segs)
{
    std::string base;
    if (!resolve(parent, root, base))
        return PLAT_ERROR_INVALID_HANDLE;
    std::vector<std::string> more;
    if (!split_path(base, segs))
        return PLAT_ERROR_INVALID_PARAMETER;
    if (subkey != nullptr && !split_path(subkey, more))
        return PLAT_ERROR_INVALID_PARAMETER;
    segs.insert(segs.end(), more.begin(), more.end());
    // Each part is bounded alone; together they must still read back from the hive.
    if (segs.size() > max_key_depth)
        return PLAT_ERROR_INVALID_PARAMETER;
    return 0;
}

int32_t make_handle(int root, const std::vector<std::string> &segs, plat_hkey *out)
{
    auto *h = new (std::nothrow) plat_hkey_s;
    if (h == nullptr)
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    h->root = root;
    for (const auto &s : segs) {
        if (!h->path.empty())
            h->path += '\\';
        h->path += s;
    }
    *out = h;
    return 0;
}

// Reads the hive of a handle and finds its key.
int32_t read_key(plat_hkey key, reg_key &tree, reg_key *&found)
{
    int root;
    std::vector<std::string> segs;
    if (int32_t rc = sub_path(key, nullptr, root, segs); rc != 0)
        return rc;
    if (int32_t rc = load_hive(root, tree); rc != 0)
        return rc;
    found = find_key(&tree, segs, false);
    return found != nullptr ? 0 : PLAT_ERROR_FILE_NOT_FOUND;
}

int32_t hand_out_name(const std::string &name, char *buf, uint32_t *size)
{
    if (size == nullptr || (buf == nullptr && *size != 0))
        return PLAT_ERROR_INVALID_PARAMETER;
    if (name.size() >= *size) {
        *size = static_cast<uint32_t>(name.size());
        return PLAT_ERROR_MORE_DATA;
    }
    std::memcpy(buf, name.c_str(), name.size() + 1);
    *size = static_cast<uint32_t>(name.size());
    return 0;
}

// The stored form of a value given through the Win32 interface; 87 when it cannot be one.
int32_t stored_form(uint32_t type, const void *data, uint32_t size, std::string &out)
{
    if (data == nullptr && size != 0)
        return PLAT_ERROR_INVALID_PARAMETER;
    if (size > max_data_bytes)
        return PLAT_ERROR_INVALID_PARAMETER;
    const char *p = static_cast<const char *>(data);
    switch (type) {
    case PLAT_REG_SZ:
        out.assign(p, size == 0 ? 0 : strnlen(p, size));
        return 0;
    case PLAT_REG_DWORD:
        if (size != 4)
            return PLAT_ERROR_INVALID_PARAMETER;
        out.assign(p, 4);
        return 0;
    case PLAT_REG_BINARY:
        out.assign(p, size);
        return 0;
    case PLAT_REG_MULTI_SZ: {
        out.clear();
        size_t pos = 0;
        while (pos < size && p[pos] != '\0') {
            size_t len = strnlen(p + pos, size - pos);
            out.append(p + pos, len);
            out += '\0';
            pos += len + 1;
        }
        out += '\0';
        return 0;
    }
    default:
        return PLAT_ERROR_INVALID_PARAMETER;
    }
}

// Whether a file's permission bits let the process's user write it: the owner's bits for its
// owner, the group's for a member of its group, else the others' (no superuser exception).
bool mode_grants_write(const struct stat &st)
{
    if (st.st_uid == geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    bool member = st.st_gid == getegid();
    if (!member) {
        const int n = getgroups(0, nullptr);
        std::vector<gid_t> groups(n > 0 ? static_cast<size_t>(n) : 0);
        const int got = n > 0 ? getgroups(n, groups.data()) : 0;
        for (int i = 0; i < got && !member; ++i)
            member = groups[static_cast<size_t>(i)] == st.st_gid;
    }
    return (st.st_mode & (member ? S_IWGRP : S_IWOTH)) != 0;
}

// The file of a root key's hive; empty when root is no root key or has no file.
std::string root_hive_path(plat_hkey root)
{
    int r;
    std::string unused;
    if (!is_root(root) || !resolve(root, r, unused))
        return std::string();
    return hive_path(r);
}

// Opens a key below parent; with `create` a missing key (and its missing parents) is made.
int32_t open_key(plat_hkey parent, const char *subkey, plat_hkey *out, bool create)
{
    if (out == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    *out = nullptr;
    int root;
    std::vector<std::string> segs;
    if (int32_t rc = sub_path(parent, subkey, root, segs); rc != 0)
        return rc;
    try {
        reg_key tree;
        int32_t rc = load_hive(root, tree);
        if (rc == 0 && find_key(&tree, segs, false) == nullptr)
            rc = !create ? PLAT_ERROR_FILE_NOT_FOUND : mutate_hive(root, [&](reg_key &t) {
                find_key(&t, segs, true);
                return int32_t{0};
            });
        if (rc != 0)
            return rc;
        return make_handle(root, segs, out);
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

} // namespace

extern "C" {

int32_t plat_reg_open_key(plat_hkey parent, const char *subkey, plat_hkey *out)
{
    if (plat_fault_hit(PLAT_FAULT_REG_OPEN))
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    return open_key(parent, subkey, out, false);
}

int32_t plat_reg_create_key(plat_hkey parent, const char *subkey, plat_hkey *out)
{
    if (plat_fault_hit(PLAT_FAULT_REG_OPEN))
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    return open_key(parent, subkey, out, true);
}

int32_t plat_reg_close_key(plat_hkey key)
{
    if (key == nullptr)
        return PLAT_ERROR_INVALID_HANDLE;
    if (!is_root(key))
        delete key;
    return 0;
}

int32_t plat_reg_query_value(plat_hkey key, const char *name, uint32_t *type, void *data,
                             uint32_t *size)
{
    if (data != nullptr && size == nullptr)
        return PLAT_ERROR_INVALID_PARAMETER;
    try {
        reg_key tree;
        reg_key *k = nullptr;
        if (int32_t rc = read_key(key, tree, k); rc != 0)
            return rc;
        const reg_value *v = value_of(k, name != nullptr ? name : "");
        if (v == nullptr)
            return PLAT_ERROR_FILE_NOT_FOUND;
        std::string out = v->data;
        if (v->type == PLAT_REG_SZ)
            out += '\0';
        if (type != nullptr)
            *type = v->type;
        if (data == nullptr) {
            if (size != nullptr)
                *size = static_cast<uint32_t>(out.size());
            return 0;
        }
        if (*size < out.size()) {
            *size = static_cast<uint32_t>(out.size());
            return PLAT_ERROR_MORE_DATA;
        }
        std::memcpy(data, out.data(), out.size());
        *size = static_cast<uint32_t>(out.size());
        return 0;
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t plat_reg_set_value(plat_hkey key, const char *name, uint32_t type, const void *data,
                           uint32_t size)
{
    const char *vname = name != nullptr ? name : "";
    if (std::strlen(vname) > max_value_name)
        return PLAT_ERROR_INVALID_PARAMETER;
    int root;
    std::vector<std::string> segs;
    if (int32_t rc = sub_path(key, nullptr, root, segs); rc != 0)
        return rc;
    try {
        std::string stored;
        if (int32_t rc = stored_form(type, data, size, stored); rc != 0)
            return rc;
        return mutate_hive(root, [&](reg_key &t) {
            reg_key *k = find_key(&t, segs, false);
            if (k == nullptr)
                return int32_t{PLAT_ERROR_FILE_NOT_FOUND};
            if (reg_value *v = value_of(k, vname); v != nullptr) {
                v->type = type;
                v->data = stored;
            } else {
                k->values.push_back(reg_value{vname, type, stored});
            }
            return int32_t{0};
        });
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t plat_reg_delete_value(plat_hkey key, const char *name)
{
    const char *vname = name != nullptr ? name : "";
    int root;
    std::vector<std::string> segs;
    if (int32_t rc = sub_path(key, nullptr, root, segs); rc != 0)
        return rc;
    try {
        return mutate_hive(root, [&](reg_key &t) {
            reg_key *k = find_key(&t, segs, false);
            if (k == nullptr)
                return int32_t{PLAT_ERROR_FILE_NOT_FOUND};
            for (auto it = k->values.begin(); it != k->values.end(); ++it) {
                if (plat_same_name(it->name, vname)) {
                    k->values.erase(it);
                    return int32_t{0};
                }
            }
            return int32_t{PLAT_ERROR_FILE_NOT_FOUND};
        });
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t plat_reg_delete_key(plat_hkey parent, const char *subkey)
{
    if (subkey == nullptr || subkey[0] == '\0')
        return PLAT_ERROR_INVALID_PARAMETER;
    int root;
    std::vector<std::string> segs;
    if (int32_t rc = sub_path(parent, subkey, root, segs); rc != 0)
        return rc;
    try {
        std::vector<std::string> above(segs.begin(), segs.end() - 1);
        return mutate_hive(root, [&](reg_key &t) {
            reg_key *up = find_key(&t, above, false);
            if (up == nullptr)
                return int32_t{PLAT_ERROR_FILE_NOT_FOUND};
            for (auto it = up->subkeys.begin(); it != up->subkeys.end(); ++it) {
                if (plat_same_name((*it)->name, segs.back())) {
                    if (!(*it)->subkeys.empty())
                        return int32_t{PLAT_ERROR_ACCESS_DENIED};
                    up->subkeys.erase(it);
                    return int32_t{0};
                }
            }
            return int32_t{PLAT_ERROR_FILE_NOT_FOUND};
        });
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t plat_reg_enum_key(plat_hkey key, uint32_t index, char *name, uint32_t *size)
{
    try {
        reg_key tree;
        reg_key *k = nullptr;
        if (int32_t rc = read_key(key, tree, k); rc != 0)
            return rc;
        if (index >= k->subkeys.size())
            return PLAT_ERROR_NO_MORE_ITEMS;
        return hand_out_name(k->subkeys[index]->name, name, size);
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int32_t plat_reg_enum_value(plat_hkey key, uint32_t index, char *name, uint32_t *size,
                            uint32_t *type)
{
    try {
        reg_key tree;
        reg_key *k = nullptr;
        if (int32_t rc = read_key(key, tree, k); rc != 0)
            return rc;
        if (index >= k->values.size())
            return PLAT_ERROR_NO_MORE_ITEMS;
        int32_t rc = hand_out_name(k->values[index].name, name, size);
        if (rc == 0 && type != nullptr)
            *type = k->values[index].type;
        return rc;
    } catch (const std::bad_alloc &) {
        return PLAT_ERROR_NOT_ENOUGH_MEMORY;
    }
}

int plat_reg_hive_private(plat_hkey root)
{
    std::string path = root_hive_path(root);
    if (path.empty())
        return 0;
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return errno == ENOENT ? 1 : 0;
    return st.st_uid == geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0 ? 1 : 0;
}

int plat_reg_hive_writable(plat_hkey root)
{
    std::string path = root_hive_path(root);
    if (path.empty())
        return 0;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0) {
        if (!mode_grants_write(st))
            return 0;
    } else if (errno != ENOENT) {
        return 0;
    }
    // The folder a new hive is renamed in; while it is not there, the one it is made in.
    for (std::string dir = dir_of(path);; dir = dir_of(dir)) {
        if (stat(dir.c_str(), &st) == 0)
            return S_ISDIR(st.st_mode) && mode_grants_write(st) ? 1 : 0;
        if (errno != ENOENT || dir == "/" || dir == ".")
            return 0;
    }
}

uint32_t plat_reg_hive_file(plat_hkey root, char *buf, uint32_t size)
{
    std::string path = root_hive_path(root);
    if (path.empty())
        return 0;
    if (buf == nullptr || path.size() >= size)
        return static_cast<uint32_t>(path.size() + 1);
    std::memcpy(buf, path.c_str(), path.size() + 1);
    return static_cast<uint32_t>(path.size());
}

void plat_reg_set_commit_hook(void (*hook)(const char *hive_path)) { g_commit_hook.store(hook); }

} // extern "C"
