# The two commands of the README, and a few for working on the game.
#   make run    install what is needed, build, start the game
#   make test   install what is needed, build, run every test
#   make package       Debian packages in build/package/, checked by lintian
#   make package-test  install them, try the installed game and service, purge
#   make check  build, then run the quick unit tests alone (no display needed)
BUILD ?= build
JOBS ?= $(shell nproc)
MAKEFLAGS += --no-print-directory

.PHONY: deps build run test check bench clean package package-test

deps:
	@bash scripts/install-deps.sh

build: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/quarx

test: build
	@bash scripts/test.sh $(BUILD)

# The edit-build-test loop: the tests labelled "unit" (no window, no server),
# about 20 s once built. A build folder that exists is taken as it is
# configured (its compiler launcher and all); a missing one is made as above.
check:
	@test -f $(BUILD)/CMakeCache.txt || { $(MAKE) deps && \
	  cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }
	@cmake --build $(BUILD) -j $(JOBS)
	@ctest --test-dir $(BUILD) -L '^unit$$' -j $(JOBS) --output-on-failure

package: deps
	@bash scripts/package.sh $(BUILD)/package

package-test: package
	@bash scripts/package-test.sh $(BUILD)/package

bench: build
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD)-asan $(BUILD)-fuzz
