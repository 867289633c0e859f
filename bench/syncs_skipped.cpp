// Loaded into quorvath-cli (LD_PRELOAD) by bench/files_bench.sh: fsync,
// fdatasync and syncfs return at once, having forced nothing to the disk.
// Ours with it beside ours without it is what the syncs that make a run
// durable cost on that disk; the system calls alone (file_calls_floor) plus
// that is the least a durable run of ours can take there. For measuring
// only: a run with it keeps none of its promises of durability.
extern "C" {

int fsync(int) {
    return 0;
}

int fdatasync(int) {
    return 0;
}

int syncfs(int) {
    return 0;
}

} // extern "C"
