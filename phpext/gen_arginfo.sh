#!/usr/bin/env bash
# Writes generated/ming_arginfo.h (argument information, method tables and class
# registration) from ming.stub.php with PHP's own gen_stub.php (php8.2-dev) and Debian's
# PHP-Parser (php-parser). The header is committed, as PHP's own tree does; the test
# phpext.arginfo-current runs this with --check.
#
#   phpext/gen_arginfo.sh           regenerate generated/ming_arginfo.h
#   phpext/gen_arginfo.sh --check   fail when generated/ming_arginfo.h is not what the stub gives
#
# gen_stub.php downloads PHP-Parser from the network when it finds no copy beside itself.
# It runs here from a scratch copy with an empty folder of that name beside it, after
# Debian's autoloader has been loaded, so it uses Debian's PHP-Parser and downloads nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
committed="$here/generated/ming_arginfo.h"
check=0
[ "${1:-}" = "--check" ] && check=1

php_config="${PHP_CONFIG:-$(command -v php-config8.2 || command -v php-config || true)}"
[ -n "$php_config" ] || { echo "gen_arginfo: php-config not found (install php8.2-dev)" >&2; exit 1; }
gen_stub="$("$php_config" --extension-dir)/build/gen_stub.php"
autoload=/usr/share/php/PhpParser/autoload.php
[ -f "$gen_stub" ] || { echo "gen_arginfo: $gen_stub not found (install php8.2-dev)" >&2; exit 1; }
[ -f "$autoload" ] || { echo "gen_arginfo: $autoload not found (install php-parser)" >&2; exit 1; }
# The folder name gen_stub.php looks for: PHP-Parser-<the version it would download>.
version="$(sed -n 's/^ *\$version = "\([0-9][0-9.]*\)";.*/\1/p' "$gen_stub" | head -1)"
[ -n "$version" ] || { echo "gen_arginfo: cannot tell which PHP-Parser $gen_stub wants" >&2; exit 1; }

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tevrano-arginfo-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
cp "$gen_stub" "$scratch/gen_stub.php"
mkdir "$scratch/PHP-Parser-$version"
chmod a-w "$scratch/PHP-Parser-$version"
cp "$here/ming.stub.php" "$scratch/ming.stub.php"
php -n -d extension=tokenizer -d auto_prepend_file="$autoload" \
    "$scratch/gen_stub.php" --force-regeneration "$scratch/ming.stub.php" >/dev/null

if ((check)); then
    if ! cmp -s "$scratch/ming_arginfo.h" "$committed"; then
        echo "gen_arginfo: $committed is not what ming.stub.php gives; run phpext/gen_arginfo.sh" >&2
        diff -u "$committed" "$scratch/ming_arginfo.h" >&2 || true
        exit 1
    fi
    echo "generated/ming_arginfo.h is current"
else
    cp "$scratch/ming_arginfo.h" "$committed"
    echo "wrote $committed"
fi
