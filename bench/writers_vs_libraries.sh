#!/usr/bin/env bash
# What the PNG, APNG and JPEG writers cost beside the bare library calls on the same data
# (bench/export_bench's pairs), as the ratio of their median times: goal at most 1.05 each.
# The pairs run interleaved in random order, each repetition on the same core, so that a machine whose speed
# drifts over a run (a virtual one, a laptop) slows both sides of a pair alike: run one after the other, the
# same pair read anywhere from 0.9x to 1.2x here.
# Usage: bench/writers_vs_libraries.sh [export_bench, default build/release/bench/export_bench] [repetitions]
set -euo pipefail
program=${1:-$(dirname "$0")/../build/release/bench/export_bench}
repetitions=${2:-15}

taskset -c "$(($(nproc) - 1))" "$program" --benchmark_filter='Jpeg|Png|Apng' \
  --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true --benchmark_format=csv 2>/dev/null |
  awk -F, '
    $1 ~ /_median"?$/ {
      name = $1; gsub(/"/, "", name); sub(/_median$/, "", name)
      split(name, part, "/"); median[part[1] "/" part[2]] = $3; unit = $5
    }
    END {
      split("PngWritePng:PngDeflateLevel7 ApngAddFrame:PngDeflateLevel7 JpegEncodeJpeg:JpegLibjpegIntoMemory",
            pairs, " ")
      for (p = 1; p <= 3; ++p) {
        split(pairs[p], side, ":")
        for (bits = 24; bits >= 16; bits -= 8) {
          writer = median["BM_" side[1] "/" bits]; bare = median["BM_" side[2] "/" bits]
          printf "%-16s %2d-bit  %.3f %s beside %-22s %.3f %s: %.3fx\n", side[1], bits, writer, unit, \
                 side[2], bare, unit, writer / bare
        }
      }
    }'
