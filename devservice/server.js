#!/usr/bin/env node
'use strict';

// Entry point: node server.js --port N [--verbose] [--tls]
// Prints "update signing key: PATH" (the public key that signs the update description), with
// --tls "ca certificate: PATH", and last, once ready, "listening on http(s)://127.0.0.1:PORT";
// stops on SIGTERM/SIGINT.

const { createService } = require('./lib/service');

function parseArgs(argv) {
  const options = { port: 0, verbose: false, tls: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i];
    if (arg === '--verbose') {
      options.verbose = true;
    } else if (arg === '--tls') {
      options.tls = true;
    } else if (arg === '--port' || arg.startsWith('--port=')) {
      const value = arg === '--port' ? argv[++i] : arg.slice('--port='.length);
      if (!/^\d+$/.test(value || '') || Number(value) > 65535) throw new Error(`invalid port: ${value}`);
      options.port = Number(value);
    } else if (arg === '--help' || arg === '-h') {
      options.help = true;
    } else {
      throw new Error(`unknown argument: ${arg}`);
    }
  }
  return options;
}

async function main() {
  let options;
  try {
    options = parseArgs(process.argv.slice(2));
  } catch (err) {
    console.error(`devservice: ${err.message}`);
    console.error('usage: node server.js --port N [--verbose] [--tls]');
    process.exit(2);
  }
  if (options.help) {
    console.log('usage: node server.js --port N [--verbose] [--tls]   (N = 0 picks a free port)');
    return;
  }
  const service = createService({ verbose: options.verbose, tls: options.tls });
  const port = await service.listen(options.port);
  console.log(`update signing key: ${service.updateKeyPath}`);
  if (service.caPath) console.log(`ca certificate: ${service.caPath}`);
  console.log(`listening on ${service.origin}`);

  let stopping = false;
  const stop = async () => {
    if (stopping) return;
    stopping = true;
    await service.close();
    process.exit(0);
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

main().catch((err) => {
  console.error(`devservice: ${err.message}`);
  process.exit(1);
});
