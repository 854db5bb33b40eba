"""The whole-process example on click (see app_tamsel.py). Multi-valued
options are ``multiple=True``: the notation is repeated before each value."""

import click


@click.group(help="Serve or build a site.")
@click.option("--verbose", "-v", is_flag=True, help="say more")
@click.option("--quiet", "-q", is_flag=True, help="say less")
@click.option("--color", "-c", is_flag=True, help="colour the output")
@click.option("--dry-run", "-n", is_flag=True, help="change nothing")
@click.option("--config", "-C", help="configuration file")
@click.option("--log-level", "-l", help="logging level")
@click.option("--profile", "-p", help="settings profile")
@click.option("--include", "-I", multiple=True, help="folders to include")
@click.option("--exclude", "-E", multiple=True, help="folders to leave out")
@click.option("--define", "-D", multiple=True, help="NAME=VALUE settings")
@click.pass_context
def app(ctx, **options):
    ctx.obj = options


@app.command(help="Serve the site.")
@click.option("--host", "-H", help="address to bind")
@click.option("--port", "-P", help="port to bind")
@click.option("--workers", "-w", help="worker processes")
@click.option("--reload", "-r", is_flag=True, help="reload on change")
@click.option("--debug", "-d", is_flag=True, help="debug pages")
@click.option("--tls", "-t", is_flag=True, help="serve over TLS")
@click.option("--watch", "-W", multiple=True, help="folders to watch")
@click.option("--env", "-e", multiple=True, help="NAME=VALUE environment")
@click.option("--origins", "-o", multiple=True, help="allowed origins")
@click.pass_obj
def serve(root, **options):
    print({**root, "serve": options})


@app.command(help="Build the site.")
@click.option("--target", "-T", help="target name")
@click.option("--jobs", "-j", help="parallel jobs")
@click.option("--out", "-O", help="output folder")
@click.option("--release", "-R", is_flag=True, help="optimised build")
@click.option("--clean", "-x", is_flag=True, help="start from scratch")
@click.option("--strip", "-s", is_flag=True, help="strip symbols")
@click.option("--features", "-F", multiple=True, help="features to enable")
@click.option("--paths", "-L", multiple=True, help="library paths")
@click.option("--tags", "-g", multiple=True, help="build tags")
@click.pass_obj
def build(root, **options):
    print({**root, "build": options})


app(prog_name="app")
