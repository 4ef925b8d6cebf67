/* A folder where no lock can be had (some network and FUSE mounts) stood in
 * for: preloaded into a program, every flock fails as such a file system
 * fails it. */
#include <errno.h>
#include <sys/file.h>

int flock(int fd, int operation)
{
    (void)fd;
    (void)operation;
    errno = ENOLCK;
    return -1;
}
