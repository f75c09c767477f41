#!/bin/sh
# Runs a command in a mount namespace of its own, so that the small file systems that it
# mounts are seen by no other process and go with it; TEVRANO_PRIVATE_MOUNTS=1 tells it so.
# Where no such namespace can be had (not root), the command runs as it is and
# TEVRANO_NO_MOUNTS says why; its cases that need a mount then skip.
if unshare --mount --propagation private true 2>/dev/null; then
    exec unshare --mount --propagation private -- env TEVRANO_PRIVATE_MOUNTS=1 "$@"
fi
TEVRANO_NO_MOUNTS="no private mount namespace here (unshare needs root)" exec "$@"
