#!/usr/bin/env bash
# The checks of ansible-test sanity that need no network (the others build
# a virtual environment with pip), run on a copy of the collection laid out
# as ansible-test wants it: .../ansible_collections/<namespace>/<name>.
#
#   sanity-offline.sh COLLECTION_DIR WORK_DIR
set -eu
collection=$1 work=$2
rm -rf "$work"
mkdir -p "$work/home" "$work/tree/ansible_collections/tessivar"
cp -r "$collection" "$work/tree/ansible_collections/tessivar/vxinstall"
find "$work/tree" \( -name __pycache__ -o -name .pytest_cache \) -prune -exec rm -rf {} +
checks=(compile empty-init line-endings shebang symlinks use-argspec-type-path action-plugin-docs
        future-import-boilerplate metaclass-boilerplate replace-urlopen use-compat-six
        no-assert no-basestring no-dict-iteritems no-dict-iterkeys no-dict-itervalues no-get-exception
        no-illegal-filenames no-main-display no-smart-quotes no-unicode-literals)
args=()
for check in "${checks[@]}"; do args+=(--test "$check"); done
cd "$work/tree/ansible_collections/tessivar/vxinstall"
HOME="$work/home" ansible-test sanity --local --python-interpreter /usr/bin/python3 --color no "${args[@]}"
