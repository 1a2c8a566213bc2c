#include "Platform/System/instance_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/System/process.h"

namespace platform {

struct instance_guard_t {
    int fd = -1;
};

std::string instance_guard_path(const char* name) {
    if (!name || !*name || std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return {};
    if (auto runtime = environment_variable("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
        return *runtime + "/" + name + ".lock";
    // The temporary folder is shared by every user: the uid keeps one user's copy from blocking another's.
    std::string folder = "/tmp";
    if (auto tmp = environment_variable("TMPDIR"); tmp && !tmp->empty())
        folder = *tmp;
    return folder + "/" + name + "-" + std::to_string(getuid()) + ".lock";
}

instance_guard_result create_instance_guard(const char* name) {
    instance_guard_result result;
    std::string path = instance_guard_path(name);
    if (path.empty())
        return result;
    // O_NOFOLLOW: in a shared temporary folder the name must not lead somewhere else.
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return result;
    // An open-file-description lock belongs to this descriptor alone and ends with it (or the process).
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_OFD_SETLK, &lock) != 0) {
        result.already_exists = errno == EAGAIN || errno == EACCES;
        close(fd);
        return result;
    }
    result.guard = new instance_guard_t{fd};
    return result;
}

void close_instance_guard(instance_guard_t* guard) {
    if (!guard)
        return;
    close(guard->fd);
    delete guard;
}

} // namespace platform
