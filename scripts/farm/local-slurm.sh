#!/usr/bin/env bash
# A single-node Slurm cluster in a scratch folder, for tests and for trying the farm scripts on one machine.
#   local-slurm.sh start DIR   starts munged, slurmctld and slurmd with their state under DIR and prints
#                              the line to source (export SLURM_CONF=...)
#   local-slurm.sh stop DIR    cancels every job, stops the daemons; DIR stays for the caller to read or remove
# The daemons run as root (through sudo when not root), as slurmd must to start jobs as their user.
set -euo pipefail

command="${1:-}"
dir="${2:-}"
[[ -n "$command" && -n "$dir" ]] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }
sudo=""
[[ $(id -u) -eq 0 ]] || sudo="sudo"

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

start() {
  mkdir -p "$dir"
  dir="$(cd "$dir" && pwd)"
  mkdir -p "$dir"/{state,spool,log,run,munge}
  # munged wants its socket folder reachable by every user and its key readable by itself only.
  chmod 755 "$dir" "$dir/munge"
  if [[ ! -f "$dir/munge/munge.key" ]]; then
    dd if=/dev/urandom of="$dir/munge/munge.key" bs=1024 count=1 status=none
    chmod 400 "$dir/munge/munge.key"
  fi
  $sudo munged --force --socket="$dir/munge/socket" --key-file="$dir/munge/munge.key" \
    --log-file="$dir/log/munged.log" --pid-file="$dir/run/munged.pid" --seed-file="$dir/munge/seed"

  local ctld_port=16817 node_port=16818
  while ! port_free "$ctld_port" || ! port_free "$node_port"; do
    ctld_port=$((ctld_port + 2)); node_port=$((node_port + 2))
  done
  local node cpus memory
  node="$(hostname -s)"
  cpus="$(nproc)"
  memory=$(( $(awk '/MemTotal/ {print $2}' /proc/meminfo) / 1024 - 512 ))
  cat >"$dir/slurm.conf" <<EOF
ClusterName=orvanta-local
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$dir/munge/socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/builtin
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ReturnToService=2
MpiDefault=none
SwitchType=switch/none
# The time between SIGTERM and SIGKILL when a job is cancelled: enough for orvanta-cli to clear its partial files.
KillWait=30
MinJobAge=600
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=main Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
  export SLURM_CONF="$dir/slurm.conf"
  $sudo env SLURM_CONF="$SLURM_CONF" slurmctld -f "$SLURM_CONF"
  $sudo env SLURM_CONF="$SLURM_CONF" slurmd -f "$SLURM_CONF" -N "$node"
  for _ in $(seq 1 60); do
    if sinfo -h -o '%t' 2>/dev/null | grep -q -E '^(idle|mix|alloc)'; then
      echo "export SLURM_CONF=$SLURM_CONF"
      return 0
    fi
    sleep 0.5
  done
  echo "The local Slurm did not come up; see $dir/log" >&2
  return 1
}

stop_pid() { # pid file
  [[ -f "$1" ]] || return 0
  local pid
  pid="$(cat "$1")"
  $sudo kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 40); do
    $sudo kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.25
  done
  $sudo kill -KILL "$pid" 2>/dev/null || true
}

stop() {
  dir="$(cd "$dir" 2>/dev/null && pwd)" || return 0
  if [[ -f "$dir/slurm.conf" ]]; then
    export SLURM_CONF="$dir/slurm.conf"
    scancel --user="$(id -un)" 2>/dev/null || true
  fi
  stop_pid "$dir/run/slurmd.pid"
  stop_pid "$dir/run/slurmctld.pid"
  stop_pid "$dir/run/munged.pid"
}

case "$command" in
  start) start ;;
  stop) stop ;;
  *) echo "usage: $0 start|stop DIR" >&2; exit 2 ;;
esac
