#!/bin/bash
# A Slurm job array that converts an archive in 8 shares, one task for each, from the image of
# packaging/Containerfile run by Apptainer (see docs/scale.md):
#
#   sbatch docs/scale/convert-array.sbatch
#
# Each task converts the presentations of its share of /srv/talks/archive.txt into /srv/out,
# skips those it finds done (--resume, so that a task started again goes on where it stopped),
# adds what it did to a report of its own and lists the presentations that failed in a failed
# list of its own. The list names the decks as /in/..., as the container sees them.
#SBATCH --job-name=tevrano-archive
#SBATCH --array=0-7
#SBATCH --cpus-per-task=8
#SBATCH --mem=4G
#SBATCH --time=08:00:00
#SBATCH --output=tevrano-%A-%a.log
# A task whose node fails is queued again.
#SBATCH --requeue
set -euo pipefail

shares=${SLURM_ARRAY_TASK_COUNT:-8}
share=${SLURM_ARRAY_TASK_ID:?run this as a job array}
image=${TEVRANO_IMAGE:-$HOME/tevrano-convert.sif}

# Slurm holds the task to its cores and memory with control groups, which the converter
# reads: 8 cores and 4 GiB give it 4 LibreOffice processes. --containall keeps the host's home
# and temporary folder out; the converter's folders go to a private home of the task.
convert() {
    apptainer run --containall --home "$(mktemp -d)" \
        --bind /srv/talks:/in:ro --bind /srv/out:/out \
        "$image" \
        --into /out --list /in/archive.txt --shard "$share/$shares" \
        --resume --report "/out/report-$share.jsonl" --failed-list "/out/failed-$share.txt"
}

# 0: every presentation converted or skipped; 3: every one was tried and some failed, which
# the failed list names: the share is done either way. 2: a wrong command line, the same
# however often it runs. Anything else (the run failed, the converter crashed or was killed)
# is tried once more; --resume goes on where the first try stopped.
for try in 1 2; do
    status=0
    convert || status=$?
    case $status in
        0) exit 0 ;;
        3)
            echo "share $share: every presentation was tried; those that failed are in /srv/out/failed-$share.txt" >&2
            exit 0
            ;;
        2) exit 2 ;;
    esac
    echo "share $share: try $try ended with status $status" >&2
done
exit "$status"
