#!/bin/bash
# A Slurm job array that converts an archive in 8 shares, one task for each, from the image of
# packaging/Containerfile run by Apptainer (see docs/scale.md):
#
#   sbatch docs/scale/convert-array.sbatch
#
# Each task converts the presentations of its share of /srv/talks/archive.txt into /srv/out,
# skips those it finds done (--resume, so that a task started again goes on where it stopped)
# and adds what it did to a report of its own. The list names the decks as /in/..., as the
# container sees them.
#SBATCH --job-name=tevrano-archive
#SBATCH --array=0-7
#SBATCH --cpus-per-task=8
#SBATCH --mem=4G
#SBATCH --time=08:00:00
#SBATCH --output=tevrano-%A-%a.log
set -euo pipefail

shares=${SLURM_ARRAY_TASK_COUNT:-8}
share=${SLURM_ARRAY_TASK_ID:?run this as a job array}
image=${TEVRANO_IMAGE:-$HOME/tevrano-convert.sif}

# Slurm holds the task to its cores and memory with control groups, which the converter
# reads: 8 cores and 4 GiB give it 4 LibreOffice processes. --containall keeps the host's home
# and temporary folder out; the converter's folders go to a private home of the task.
exec apptainer run --containall --home "$(mktemp -d)" \
    --bind /srv/talks:/in:ro --bind /srv/out:/out \
    "$image" \
    --into /out --list /in/archive.txt --shard "$share/$shares" \
    --resume --report "/out/report-$share.jsonl"
