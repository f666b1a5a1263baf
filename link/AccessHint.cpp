/*
 * Builds advice for a user who lacks the rights to a serial device. On POSIX systems the device's
 * owning group is read with stat and getgrgid and named in a usermod command. On Windows no advice
 * is given.
 */
#include "link/AccessHint.h"

#if !defined(_WIN32)
#include <grp.h>
#include <sys/stat.h>
#endif

namespace tabsend {

std::string AccessHintForGroup(const std::string& group) {
    return "The device belongs to the group " + group +
           ". Add yourself to it with: sudo usermod -aG " + group +
           " $USER (then log out and in again).";
}

std::string AccessHint(const std::string& device) {
#if defined(_WIN32)
    (void)device;
    return {};
#else
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return {};
    const struct group* g = ::getgrgid(st.st_gid);
    if (g == nullptr || g->gr_name == nullptr) return {};
    return AccessHintForGroup(g->gr_name);
#endif
}

}  // namespace tabsend
